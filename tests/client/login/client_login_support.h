/*
 * Sets up a login scene in a scratch working folder with recording graphics, sound and keyboard
 * fakes, probe scenes it can hand over to, a fresh client network and an embedded server, and adds
 * a loopback game server that the test answers by hand. Tests drive the scene with key, click and
 * enter, usually calling connectTo first, which waits until the server has recorded the login
 * request, and then answer, which replies on that request's connection. Network events arrive only
 * while pumpUntil or pumpFor runs.
 */
#pragma once
// A login scene in a scratch folder with a recording screen, the scenes it
// hands over to, the client's network, and a stand-in game server on
// loopback that the test answers by hand.
#include <ClanLib/display.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/game_data.h"
#include "client/globals.h"
#include "client/login/login_reply.h"
#include "client/login/scene_login.h"
#include "client/replays/demo.h"
#include "server/server.h"
#include "tests/client/client_fakes.h"

namespace loginsupport {

// Pumps until `done` holds or ten seconds have passed.
inline bool pumpUntil(const std::function<bool()>& done)
{
    // The deadline uses the steady wall clock, not the scene's clock, so tests that install a
    // manual clock still time out here; done is checked before each pump, so a condition that
    // already holds returns at once without pumping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        net::pumpEvents(5);
    }
    return true;
}

// Pumps a fixed number of rounds whatever happens, for checks that a late event changes nothing.
inline void pumpFor(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        net::pumpEvents(2);
}

using fakes::ProbeScene;

// Answers logins by hand: records every LoginRequest and what connected.
class ScriptedGameServer {
public:
    ScriptedGameServer()
    {
        // Port "0" lets the system pick a free port, which address reads back, so each server in a
        // test gets its own port.
        session.startListen("0");
        session.onConnected([this](const net::ConnectionHandle& c) { connections.push_back(c); });
        session.onDisconnected([this](const net::ConnectionHandle&) { ++disconnects; });
        // Every request is kept in order and its sender becomes last, so reply goes to the
        // connection of the newest request.
        session.subscribe(msg::channelOf(msg::Kind::LoginRequest), [this](const net::Bytes& p, const net::ConnectionHandle& from) {
            requests.push_back(p);
            last = from;
        });
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(session.listenPort()); }
    void reply(const net::Bytes& payload) { last.send(msg::channelOf(msg::Kind::Login), payload); }
    // Counts only connections open now; connections keeps every one that ever connected and
    // disconnects counts every close.
    std::size_t openConnections() const { return session.connections().size(); }

    net::Session session{"Floeclash"};
    std::vector<net::Bytes> requests;
    std::vector<net::ConnectionHandle> connections;
    net::ConnectionHandle last;
    int disconnects = 0;
};

// Only result and version are set, with adminId 0; version defaults to msg::protocolVersion and is
// overridden for a wrong-version refusal, e.g. 7.
inline net::Bytes refusal(std::uint8_t result, std::uint8_t version = msg::protocolVersion)
{
    msg::Login login;
    login.result = result;
    login.version = version;
    login.adminId = 0;
    return msg::encode(login);
}

// The player id also serves as admin id, and the list holds one player with that id, e.g. id 3
// gives player 3.
inline net::Bytes acceptance(std::uint8_t result = loginresult::accepted, std::uint8_t id = 0)
{
    msg::Login login;
    login.result = result;
    login.playerId = id;
    login.adminId = id;
    login.players = {{id, "server-side", 0, 0, 10, 0.0f, 0.0f}};
    return msg::encode(login);
}

// Both dereference the decoded request unchecked, so they expect a well-formed LoginRequest.
inline std::string nickOf(const net::Bytes& request) { return msg::decode<msg::LoginRequest>(request)->nickname; }
inline std::string passwordOf(const net::Bytes& request) { return msg::decode<msg::LoginRequest>(request)->password; }

class LoginSceneFixture : public testing::Test {
protected:
    // The folder name joins process id and test name, so concurrent runs and tests get separate
    // folders; a leftover one is removed before use.
    LoginSceneFixture()
        : dir_(std::filesystem::temp_directory_path() /
               ("floeclash-login-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name())),
          previousDirectory_(std::filesystem::current_path())
    {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // Files the scene writes, such as Floeclash.xml, land in the scratch folder; the
        // destructor restores the previous directory before deleting the folder.
        std::filesystem::current_path(dir_);
        theApp.network = std::make_unique<ClientNetwork>();
        theApp.quitRequested = false;
        embedded.port = "0";

        scene = new cSceneLogin(game, embedded, demo);
        scene->introEnabled = false;
        sceneManager.addScene(sceneid::login, scene);
        for (int id : {sceneid::team, sceneid::game})
            sceneManager.addScene(id, probes[id] = new ProbeScene);
        sceneManager.setCurrent(sceneid::login);
        scene->load(true);
        scene->nickField.text = "e2e";
    }
    ~LoginSceneFixture() override
    {
        sceneManager.deleteAll();
        theApp.network.reset();
        theApp.quitRequested = false;
        embedded.stop();
        std::filesystem::current_path(previousDirectory_);
        std::filesystem::remove_all(dir_);
    }

public:
    void key(int id, const std::string& text = "") { scene->onKeyDown({id, text}); }
    void click(int x, int y, int button = 0) { scene->onMouseUp({button, "", x, y}); }
    void enter() { key(CL_KEY_RETURN, "\r"); }

    // Enter with the server text, until the server has the login request.
    void connectTo(ScriptedGameServer& server)
    {
        // An ASSERT in a void helper returns only from the helper, so the calling test goes on
        // after a failure; counting requests before enter lets repeated logins to one server wait
        // for the new one.
        scene->serverField.text = server.address();
        const std::size_t before = server.requests.size();
        enter();
        ASSERT_EQ(scene->state, loginstate::connecting);
        ASSERT_TRUE(pumpUntil([&] { return server.requests.size() > before; }));
    }
    void answer(ScriptedGameServer& server, const net::Bytes& reply)
    {
        // The scene must be connecting when this is called; a reply that leaves it connecting
        // makes the wait time out after ten seconds.
        server.reply(reply);
        ASSERT_TRUE(pumpUntil([&] { return scene->state != loginstate::connecting; }));
    }

    fakes::FakeGraphics graphics;
    fakes::RecordingSounds sounds;
    fakes::FakeKeyboard keyboard;
    // Members are built in declaration order and destroyed in reverse, so each scope installs its
    // fake after that fake exists and uninstalls it before the fake is destroyed.
    ScopedGraphics graphicsScope{graphics};
    ScopedSoundSink soundScope{sounds};
    keys::ScopedKeyboard keyboardScope{keyboard};

    GameData game;
    ClientReplaySource replaySource{game};
    cClientDemo demo{replaySource, game};
    cServer embedded{ServerRole::Embedded, [] {
                         cAnnouncerSetup setup;
                         setup.discovery = false;
                         return setup;
                     }()};
    cSceneLogin* scene = nullptr;
    std::map<int, ProbeScene*> probes;

private:
    std::filesystem::path dir_;
    std::filesystem::path previousDirectory_;
};

} // namespace loginsupport
