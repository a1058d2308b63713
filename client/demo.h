#pragma once
// Replays in the game program: playback speed and the start of a playback.
// (The recorder the server shares is cDemo, server/demo_recorder.h.)
// Recording and playback are not built yet: the members the game view calls
// do nothing, and the flags stay as a program that neither plays nor records.
#include <string>

#include "net/session.h"
#include "server/messages.h"

class cClientDemo {
public:
    virtual ~cClientDemo() = default;

    // Starts playing the replay file; a file that cannot be played leaves
    // everything as it was, with a log line.
    void play(const std::string& path);

    // Appends a received message to the recording, while one runs.
    virtual void recordPacket(msg::Kind kind, const net::Bytes& payload);
    // Starts a recording; an empty name is made from the clock.
    virtual void startRecording(const std::string& name);
    // Ends a recording, named complete or not.
    virtual void stopRecording(bool complete);
    virtual void stopPlayback();
    // Pauses or resumes playback.
    virtual void togglePause();
    // Hands the records that are due to the game view, while playing.
    virtual void update();

    bool playing = false;
    bool paused = false;
    bool recording = false;
    double speed = 1.0;
};
