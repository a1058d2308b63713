/*
 * Drives the real session layer from the test thread: pumpUntil and pumpFor call net::pumpEvents
 * in 5 ms slices. ScriptClient subscribes to every catalogued message kind and queues each arrival
 * in received_; waitFor consumes that queue up to the wanted kind. connect and waitForClose depend
 * on the connect and disconnect callbacks setting their flags while events are pumped.
 */
#include "tests/support/script_client.h"

namespace testing_support {

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // done is checked before the deadline, so a condition that already holds answers true even
    // with a zero limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        net::pumpEvents(5);
    }
    return true;
}

void pumpFor(std::chrono::milliseconds duration)
{
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline)
        net::pumpEvents(5);
}

ScriptClient::ScriptClient() : session_("Floeclash")
{
    session_.onConnected([this](const net::ConnectionHandle&) { connected_ = true; });
    session_.onDisconnected([this](const net::ConnectionHandle&) { closed_ = true; });
    for (const msg::KindInfo& info : msg::catalogue()) {
        const msg::Kind kind = info.kind;
        // Each subscription captures its own kind, so queued entries keep the kind of the channel
        // they came in on.
        session_.subscribe(msg::channelOf(kind), [this, kind](const net::Bytes& payload, const net::ConnectionHandle& from) {
            received_.push_back({kind, payload});
            if (kind == msg::Kind::Ping && answerPings)
                from.send(msg::channelOf(msg::Kind::Pong), msg::encode(msg::Pong{}));
        });
    }
}

bool ScriptClient::connect(std::uint16_t port, const std::string& host)
{
    handle_ = session_.connect(host, std::to_string(port));
    // Stopping on closed_ as well ends a refused connection at once instead of waiting out the
    // limit; the answer is connected_.
    return pumpUntil([this] { return connected_ || closed_; }) && connected_;
}

void ScriptClient::close() { handle_.disconnect(); }

void ScriptClient::sendRaw(msg::Kind kind, const net::Bytes& payload) { handle_.send(msg::channelOf(kind), payload); }

std::optional<msg::Login> ScriptClient::login(const std::string& nickname, const std::string& password,
                                              std::uint8_t version)
{
    // Any Login already queued ahead of this reply would be taken instead.
    send(msg::LoginRequest{nickname, version, password});
    return waitFor<msg::Login>();
}

std::optional<net::Bytes> ScriptClient::waitFor(msg::Kind kind, std::chrono::milliseconds limit)
{
    std::optional<net::Bytes> found;
    pumpUntil(
        [&] {
            // Messages of other kinds ahead of the match are discarded for good; those behind it
            // stay queued.
            while (!received_.empty()) {
                Received next = std::move(received_.front());
                received_.pop_front();
                if (next.kind == kind) {
                    found = std::move(next.payload);
                    return true;
                }
            }
            return false;
        },
        limit);
    return found;
}

bool ScriptClient::waitForClose(std::chrono::milliseconds limit)
{
    return pumpUntil([this] { return closed_; }, limit);
}

} // namespace testing_support
