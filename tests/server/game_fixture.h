#pragma once
// A started server on a free port with the fake clock, the scripted random
// source and a recorder spy that sees every broadcast. Tests put players
// straight into the server's lists and read what was broadcast from the spy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "server/server.h"
#include "tests/support/script_client.h"
#include "tests/support/scripted_random.h"

namespace game_test {

struct Sent {
    msg::Kind kind;
    net::Bytes payload;
};

class RecorderSpy : public ReplayRecorder {
public:
    void recordPacket(msg::Kind kind, const net::Bytes& payload) override
    {
        packets.push_back({kind, payload});
        calls.push_back(msg::nameOf(kind));
    }
    void startRecording() override { calls.push_back("start"); }
    void stopRecording(bool complete) override { calls.push_back(complete ? "stop complete" : "stop incomplete"); }

    std::vector<Sent> packets;
    std::vector<std::string> calls;
};

inline cAnnouncerSetup quietAnnouncer()
{
    cAnnouncerSetup setup;
    setup.discovery = false;
    return setup;
}

class GameTest : public ::testing::Test {
protected:
    explicit GameTest(ServerRole role = ServerRole::Dedicated) : server(role, quietAnnouncer()) {}

    void SetUp() override
    {
        server.port = "0";
        server.mode = 1;
        server.recorder = &spy;
        ASSERT_TRUE(server.start());
        server.ball.serveDelay = 0; // the ball rests at the centre unless a test serves it
        server.update();
    }

    // A player with an empty connection, in a team or not (fields set directly).
    cNetPlayer& addPlayer(std::uint8_t id, std::uint8_t team, float angle = 0)
    {
        cNetPlayer p({}, "P" + std::to_string(id));
        p.id = id;
        p.team = team;
        p.teamBeforeDeath = team;
        p.angle = angle;
        p.lives = 10;
        return server.computerPlayers.emplace_back(p);
    }

    // One tick of 5 ms: one physics sub-step.
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            clock.advance(5);
            server.update();
        }
    }

    // Every broadcast of a kind so far, decoded.
    template <typename Record> std::vector<Record> sent() const
    {
        std::vector<Record> records;
        for (const Sent& s : spy.packets)
            if (s.kind == Record::kind)
                records.push_back(*msg::decode<Record>(s.payload));
        return records;
    }
    std::vector<msg::Kind> sentKinds() const
    {
        std::vector<msg::Kind> kinds;
        for (const Sent& s : spy.packets)
            kinds.push_back(s.kind);
        return kinds;
    }
    void forgetSent()
    {
        spy.packets.clear();
        spy.calls.clear();
    }

    base::ManualClock clock{100000};
    base::ScopedClock useClock{clock};
    testing_support::ScriptedRandom random;
    base::ScopedRandom useRandom{random};
    RecorderSpy spy;
    cServer server;
};

// The same server with scripted protocol clients on loopback.
class LoopbackGameTest : public GameTest {
protected:
    using ScriptClient = testing_support::ScriptClient;

    // Closes the clients while the server still answers, so that neither side
    // waits for the other's flush.
    void TearDown() override
    {
        for (auto& c : clients)
            c->close();
        testing_support::pumpUntil([&] {
            for (auto& c : clients)
                if (!c->closed())
                    return false;
            return true;
        });
    }

    ScriptClient& connect()
    {
        clients.push_back(std::make_unique<ScriptClient>());
        EXPECT_TRUE(clients.back()->connect(server.listenPort()));
        return *clients.back();
    }
    // Connects and logs in; the player's id is its place in the joining order.
    ScriptClient& join(const std::string& name)
    {
        ScriptClient& c = connect();
        const auto reply = c.login(name);
        EXPECT_TRUE(reply && reply->result == 0);
        return c;
    }
    cNetPlayer& playerOf(std::uint8_t id)
    {
        cNetPlayer* p = server.players.findById(id);
        EXPECT_NE(p, nullptr) << id;
        return *p;
    }
    // Everything the client receives up to and including the first message
    // of `last` (everything so far when it does not come in time).
    static std::vector<testing_support::Received> receiveUntil(ScriptClient& c, msg::Kind last)
    {
        std::vector<testing_support::Received> got;
        testing_support::pumpUntil([&] {
            while (!c.received().empty()) {
                got.push_back(std::move(c.received().front()));
                c.received().pop_front();
                if (got.back().kind == last)
                    return true;
            }
            return false;
        });
        return got;
    }
    static std::vector<msg::Kind> kindsOf(const std::vector<testing_support::Received>& messages)
    {
        std::vector<msg::Kind> kinds;
        for (const auto& m : messages)
            kinds.push_back(m.kind);
        return kinds;
    }
    // Asks for the scores and takes everything up to the answer: a barrier
    // behind whatever the client sent before. Returns what came before it.
    static std::vector<msg::Kind> sync(ScriptClient& c)
    {
        c.send(msg::RequestScores{});
        std::vector<msg::Kind> kinds = kindsOf(receiveUntil(c, msg::Kind::Scores));
        EXPECT_FALSE(kinds.empty()) << "no Scores came back";
        if (!kinds.empty())
            kinds.pop_back();
        return kinds;
    }

    std::vector<std::unique_ptr<ScriptClient>> clients;
};

} // namespace game_test
