#pragma once
// A scripted game-protocol client for tests: connects with the real session
// layer, records every message it receives, and pumps events with a bounded
// wall-clock wait.
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "net/session.h"
#include "protocol/message_records.h"
#include "protocol/messages.h"

namespace testing_support {

// Pumps every session of this thread until `done` holds or `limit` of real
// time has passed; answers whether `done` held.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));
// Pumps for a short while to let traffic settle (for "nothing arrives" checks).
void pumpFor(std::chrono::milliseconds duration);

struct Received {
    msg::Kind kind;
    net::Bytes payload;
};

class ScriptClient {
public:
    ScriptClient();
    // Connects and waits for the handshake; false when it did not complete.
    bool connect(std::uint16_t port, const std::string& host = "127.0.0.1");
    void close();

    template <typename Record> void send(const Record& record) { sendRaw(Record::kind, msg::encode(record)); }
    void sendRaw(msg::Kind kind, const net::Bytes& payload);
    // Logs in and waits for the Login reply.
    std::optional<msg::Login> login(const std::string& nickname, const std::string& password = "",
                                    std::uint8_t version = msg::protocolVersion);

    // Waits for the next message of `kind`, taking it and everything before
    // it off the queue; nullopt when none arrives in time.
    std::optional<net::Bytes> waitFor(msg::Kind kind, std::chrono::milliseconds limit = std::chrono::seconds(5));
    template <typename Record> std::optional<Record> waitFor(std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        const auto bytes = waitFor(Record::kind, limit);
        if (!bytes)
            return std::nullopt;
        return msg::decodeOrLog<Record>(*bytes);
    }
    // Waits until the server has closed the connection.
    bool waitForClose(std::chrono::milliseconds limit = std::chrono::seconds(5));

    std::deque<Received>& received() { return received_; }
    bool connected() const { return connected_; }
    bool closed() const { return closed_; }
    const net::ConnectionHandle& handle() const { return handle_; }

    // Answers every Ping with a Pong at once, so that a long test stays in the game.
    bool answerPings = false;

private:
    net::Session session_;
    net::ConnectionHandle handle_;
    std::deque<Received> received_;
    bool connected_ = false;
    bool closed_ = false;
};

} // namespace testing_support
