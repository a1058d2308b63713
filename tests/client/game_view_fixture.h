#pragma once
// The game view in a test: a manual clock, scripted random numbers, recording
// graphics, sounds and keys, and fakes of the pointer, the game's connection
// and the replay object.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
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

// The pointer as a window reports it: a move of the mouse queues a motion
// event at the pointer's new place, and a warp moves the pointer and queues
// its own event behind those already waiting (none when the pointer stands
// at the target). The program reads the events only as they are delivered,
// through the same PointerTrack as the library's pointer.
class FakePointer : public Pointer {
public:
    bool focus = true;
    bool visible = true;
    bool left = false;
    std::vector<std::pair<int, int>> warps; // asked of the window

    FakePointer() { track_.reset(512, 384); }

    // The mouse moves; the event waits for delivery.
    void move(int dx, int dy) { moveTo(at_.first + dx, at_.second + dy); }
    void moveTo(int x, int y)
    {
        at_ = {x, y};
        waiting_.push_back(at_);
    }
    // Delivers up to `limit` waiting events in order, each to the track and
    // then to `listener` (as the window hands it on to the game view). A warp
    // that the listener asks for queues behind what still waits.
    void deliver(const std::function<void(const InputEvent&)>& listener = {},
                 std::size_t limit = static_cast<std::size_t>(-1))
    {
        for (; limit > 0 && !waiting_.empty(); --limit) {
            const auto [x, y] = waiting_.front();
            waiting_.pop_front();
            track_.moved(x, y);
            if (listener)
                listener(InputEvent{0, "", x, y});
        }
    }
    // The mouse moves to (x, y) and its event arrives.
    void place(int x, int y)
    {
        moveTo(x, y);
        deliver();
    }
    std::size_t waiting() const { return waiting_.size(); }

    int x() override { return track_.x(); }
    int y() override { return track_.y(); }
    void setPosition(int x, int y) override
    {
        if (!track_.warp(x, y, base::nowMs()))
            return;
        warps.emplace_back(x, y);
        if (at_ != std::make_pair(x, y))
            moveTo(x, y);
    }
    void setCursorVisible(bool v) override { visible = v; }
    bool buttonHeld(int button) override { return button == 0 && left; }
    bool hasFocus() override { return focus; }

private:
    PointerTrack track_;
    std::pair<int, int> at_{512, 384};
    std::deque<std::pair<int, int>> waiting_;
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
    // Hands up to `limit` waiting pointer events to the window's listeners:
    // the pointer, then the game view's handler.
    void deliverPointer(std::size_t limit = static_cast<std::size_t>(-1))
    {
        mouse.deliver([this](const InputEvent& e) { scene.onMouseMove(e); }, limit);
    }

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
