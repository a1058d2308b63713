#pragma once
#include "net/session.h"
#include "protocol/messages.h"

// What the server hands to a replay recorder. Only a dedicated server has one;
// the recorder writes only while a recording runs.
class ReplayRecorder {
public:
    virtual ~ReplayRecorder() = default;
    virtual void recordPacket(msg::Kind kind, const net::Bytes& payload) = 0;
    // Starts a recording of the game that is starting, under the default name.
    virtual void startRecording() = 0;
    // Ends a running recording; an incomplete one is kept under a name that says so.
    virtual void stopRecording(bool complete) = 0;
    // Called once per server tick: writes out what has waited long enough.
    virtual void flushIfDue() {}
};
