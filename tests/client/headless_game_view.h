#pragma once
// The real game view and the real replay object without a window, for
// tests, fuzzing and benchmarks of playback: a manual clock, recording
// graphics, silent sounds, no keys held, a pointer that never moves and a
// game connection that is closed (a replay sends nothing). The view is
// initialised on the program's network, as at a command-line start, and is
// the view of the replay source, as in the program.
#include <memory>
#include <string_view>

#include "base/clock.h"
#include "client/app/input/pointer.h"
#include "client/client_network.h"
#include "client/game/game_link.h"
#include "client/game/scene_main.h"
#include "client/game_data.h"
#include "client/globals.h"
#include "client/replays/demo.h"
#include "client/replays/replay_source.h"
#include "server/server.h"
#include "tests/client/client_fakes.h"

namespace headless {

class SilentSounds : public SoundSink {
public:
    SoundSession play(int) override { return {}; }
    void setVolume(float) override {}
    float volume() override { return 1.0f; }
    std::unique_ptr<MusicTrack> openMusic(const std::string&) override { return nullptr; }
    bool musicOpens(const std::string&) override { return false; }
};

class StillPointer : public Pointer {
public:
    int x() override { return 512; }
    int y() override { return 384; }
    void setPosition(int, int) override {}
    void setCursorVisible(bool) override {}
    bool buttonHeld(int) override { return false; }
    bool hasFocus() override { return false; }
};

class ClosedLink : public GameLink {
public:
    bool connected() override { return false; }
    void send(msg::Kind, const net::Bytes&) override {}
    void disconnect(std::string_view) override {}
    bool isGameConnection(const net::ConnectionHandle&) override { return false; }
};

// Owns the program's network while it lives (there must be none before).
struct NetworkScope {
    NetworkScope() { theApp.network = std::make_unique<ClientNetwork>(); }
    ~NetworkScope() { theApp.network.reset(); }
    NetworkScope(const NetworkScope&) = delete;
    NetworkScope& operator=(const NetworkScope&) = delete;
};

inline cAnnouncerSetup noDiscovery()
{
    cAnnouncerSetup setup;
    setup.discovery = false;
    return setup;
}

struct GameView {
    GameView() { scene.init(); }
    ~GameView() { scene.deinit(); }
    GameView(const GameView&) = delete;
    GameView& operator=(const GameView&) = delete;

    // One pass of the program's loop: playback, then the view's steps.
    void frame(std::uint64_t ms)
    {
        clock.advance(ms);
        scene.update();
    }

    base::ManualClock clock{1000};
    base::ScopedClock clockScope{clock};
    fakes::FakeGraphics graphics;
    ScopedGraphics graphicsScope{graphics};
    SilentSounds sounds;
    ScopedSoundSink soundScope{sounds};
    fakes::FakeKeyboard keyboard;
    keys::ScopedKeyboard keyboardScope{keyboard};
    StillPointer still;
    ScopedPointer pointerScope{still};
    ClosedLink link;
    ScopedGameLink linkScope{link};
    NetworkScope network;
    GameData game;
    ClientReplaySource source{game};
    cClientDemo demo{source, game};
    cServer embedded{ServerRole::Embedded, noDiscovery()};
    cSceneMain scene{game, demo, embedded, &source};
};

} // namespace headless
