#pragma once
// The game view in a test: a manual clock, scripted random numbers, recording
// graphics, sounds and keys, and fakes of the pointer, the game's connection
// and the replay object.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "client/app/input/pointer.h"
#include "client/client_network.h"
#include "client/game/game_link.h"
#include "client/game/scene_main.h"
#include "client/game_data.h"
#include "client/globals.h"
#include "client/replays/demo.h"
#include "client/replays/replay_source.h"
#include "protocol/message_records.h"
#include "server/server.h"
#include "tests/client/client_fakes.h"
#include "tests/support/scripted_random.h"

namespace gameview {

class FakePointer : public Pointer {
public:
    int px = 512, py = 384;
    bool focus = true;
    bool visible = true;
    bool left = false;
    std::vector<std::pair<int, int>> warps;
    int x() override { return px; }
    int y() override { return py; }
    void setPosition(int x, int y) override
    {
        px = x;
        py = y;
        warps.emplace_back(x, y);
    }
    void setCursorVisible(bool v) override { visible = v; }
    bool buttonHeld(int button) override { return button == 0 && left; }
    bool hasFocus() override { return focus; }
};

class FakeLink : public GameLink {
public:
    bool open = true;
    bool gameConnection = true; // what isGameConnection answers
    std::vector<std::pair<msg::Kind, net::Bytes>> sent;
    std::vector<std::string> disconnects;
    bool connected() override { return open; }
    void send(msg::Kind kind, const net::Bytes& payload) override { sent.emplace_back(kind, payload); }
    void disconnect(std::string_view reason) override
    {
        disconnects.emplace_back(reason);
        open = false;
    }
    bool isGameConnection(const net::ConnectionHandle&) override { return gameConnection; }

    std::vector<net::Bytes> sentOf(msg::Kind kind) const
    {
        std::vector<net::Bytes> out;
        for (const auto& [k, p] : sent)
            if (k == kind)
                out.push_back(p);
        return out;
    }
};

class FakeDemo : public cClientDemo {
public:
    explicit FakeDemo(GameData& game) : cClientDemo(source_, game), source_(game) {}
    std::vector<msg::Kind> recorded;
    std::vector<std::string> calls;
    bool playingFlag = false;
    bool recordingFlag = false;
    void recordPacket(msg::Kind kind, const net::Bytes&) override { recorded.push_back(kind); }
    void stopRecording(bool complete) override { calls.push_back(complete ? "stop complete" : "stop incomplete"); }
    void stopPlayback() override { calls.push_back("stop playback"); }
    bool playing() const override { return playingFlag; }
    bool recording() const override { return recordingFlag; }

private:
    ClientReplaySource source_;
};

// Hands out one value for every draw.
class ConstantRandom : public base::Random {
public:
    std::uint32_t value = 0;
    std::uint32_t next() override { return value; }
};

class GameViewTest : public testing::Test {
protected:
    // The scene is registered as scene 4 and initialised, not current.
    GameViewTest()
    {
        theApp.network = std::make_unique<ClientNetwork>();
        game.sensitivity = 0.9f;
        sceneManager.addScene(sceneid::game, &scene);
        scene.load(false);
    }
    ~GameViewTest() override
    {
        sceneManager.deleteAll();
        theApp.network.reset();
        theApp.commandLineFile.clear();
        loginScene = nullptr;
    }

    // Hands a payload to the kind's channel as the wire (or a replay) would.
    void deliver(msg::Kind kind, const net::Bytes& payload)
    {
        theApp.network->sigPacket(kind).call(payload, net::ConnectionHandle());
    }
    template <class R> void deliver(const R& record) { deliver(R::kind, msg::encode(record)); }

    // A slot in use in a team.
    cPlayer& player(int id, std::uint8_t team, float angle = 0, std::int16_t lives = 10)
    {
        cPlayer& p = game.players[static_cast<std::size_t>(id)];
        p.id = static_cast<std::uint8_t>(id);
        p.name = "p" + std::to_string(id);
        p.team = team;
        p.teamNext = 0;
        p.angle = angle;
        p.lives = lives;
        return p;
    }

    base::ManualClock clock{100000};
    base::ScopedClock clockScope{clock};
    ConstantRandom random;
    base::ScopedRandom randomScope{random};
    fakes::FakeGraphics graphics;
    ScopedGraphics graphicsScope{graphics};
    fakes::RecordingSounds sounds;
    ScopedSoundSink soundScope{sounds};
    fakes::FakeKeyboard keyboard;
    keys::ScopedKeyboard keyboardScope{keyboard};
    FakePointer mouse;
    ScopedPointer pointerScope{mouse};
    FakeLink link;
    ScopedGameLink linkScope{link};
    GameData game;
    FakeDemo demo{game};
    cServer embedded{ServerRole::Embedded, [] {
                         cAnnouncerSetup setup;
                         setup.discovery = false;
                         return setup;
                     }()};
    cSceneMain& scene = *new cSceneMain(game, demo, embedded); // owned by sceneManager
};

} // namespace gameview
