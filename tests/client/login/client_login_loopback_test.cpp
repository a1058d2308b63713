// The login scene against real game servers in this process: a remote one
// and the embedded one it hosts.
#include "tests/client/login/client_login_support.h"

#include "client/game/scene_main.h"
#include "client/lobby/lobby_workers.h"
#include "client/team/scene_team.h"
#include "net/resolver.h"
#include "tests/fakes/fake_master.h"
#include "tests/support/held_name_service.h"
#include "tests/support/script_client.h"

namespace {

using namespace loginsupport;

// Announcer setup with discovery off, for the remote test server.
cAnnouncerSetup withoutDiscovery()
{
    cAnnouncerSetup setup;
    setup.discovery = false;
    return setup;
}

class LoginLoopback : public LoginSceneFixture {
protected:
    // Port "0" lets the system pick a free port, which is read back through listenPort().
    LoginLoopback() { remote.port = "0"; }
    ~LoginLoopback() override { remote.stop(); }

    // Built from the port actually bound, which is known only after start().
    std::string remoteAddress() const { return "127.0.0.1:" + std::to_string(remote.listenPort()); }
    void connectToRemote()
    {
        // Enter submits the typed address. The ASSERT inside this void helper returns only from
        // the helper, so callers go on to check the state themselves.
        scene->serverField.text = remoteAddress();
        enter();
        ASSERT_TRUE(pumpUntil([&] { return scene->state != loginstate::connecting; }));
    }

    // A dedicated server in this process. It is stopped in the destructor.
    cServer remote{ServerRole::Dedicated, withoutDiscovery()};
};

TEST_F(LoginLoopback, AnOpenServerTakesThePlayerToTheTeamSelection)
{
    ASSERT_TRUE(remote.start());
    connectToRemote();
    EXPECT_EQ(scene->state, loginstate::idle);
    // The team scene is a probe, so reaching it shows the join completed. The one player is this
    // client, which also leads the server.
    EXPECT_EQ(sceneManager.getCurrent(), probes[sceneid::team]);
    EXPECT_EQ(remote.players.size(), 1u);
    EXPECT_EQ(remote.adminId, game.myId);
    EXPECT_EQ(game.players[game.myId].name, "e2e");
    EXPECT_TRUE(theApp.network->server.connected());
}

TEST_F(LoginLoopback, AJoinPasswordIsAskedForThenTheEmptyPromptJoinsAsSpectator)
{
    remote.password = "pw1";
    ASSERT_TRUE(remote.start());
    connectToRemote();
    ASSERT_EQ(scene->state, loginstate::passwordRequired);

    // An empty password joins as a spectator. The game scene becomes both current and background,
    // and the spectator is not made admin.
    enter(); // nothing typed: the spectator password
    ASSERT_TRUE(pumpUntil([&] { return scene->state != loginstate::connecting; }));
    EXPECT_EQ(scene->state, loginstate::idle);
    EXPECT_TRUE(game.spectatorClient);
    EXPECT_EQ(sceneManager.getCurrent(), probes[sceneid::game]);
    EXPECT_EQ(sceneManager.getBackground(), probes[sceneid::game]);
    EXPECT_EQ(remote.adminId, noPlayer); // spectators do not lead
}

TEST_F(LoginLoopback, TheTypedJoinPasswordIsAccepted)
{
    remote.password = "pw1";
    ASSERT_TRUE(remote.start());
    connectToRemote();
    ASSERT_EQ(scene->state, loginstate::passwordRequired);
    scene->passwordField.text = "pw1";
    // Captured output must not log a wrong password for the correct "pw1".
    testing::internal::CaptureStdout();
    enter();
    ASSERT_TRUE(pumpUntil([&] { return scene->state != loginstate::connecting; }));
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("submitted wrong password"), std::string::npos);
    EXPECT_EQ(scene->state, loginstate::idle);
    EXPECT_FALSE(game.spectatorClient);
    EXPECT_EQ(sceneManager.getCurrent(), probes[sceneid::team]);
}

TEST_F(LoginLoopback, ConnectingTwiceWhilePendingLeavesOneConnection)
{
    ASSERT_TRUE(remote.start());
    scene->serverField.text = remoteAddress();
    scene->connectToServer(false);
    // A second call while the first is pending must not open a second connection.
    scene->connectToServer(false); // as the lobby may, whatever the state
    ASSERT_TRUE(pumpUntil([&] { return scene->state != loginstate::connecting; }));
    EXPECT_EQ(scene->state, loginstate::idle);
    // Gives a stray second connection time to arrive before counting.
    pumpFor(20);
    EXPECT_EQ(remote.players.size(), 1u);
    EXPECT_EQ(theApp.network->session().connections().size(), 1u);
}

TEST_F(LoginLoopback, AFailedHostingStopsItsServerAndTheNextStartGameWorks)
{
    embedded.password = std::string(25, 'h');
    {
        // Name resolution throws for every host, so hosting fails. The embedded server is running
        // right after the click and stopped once the attempt fails.
        net::ScopedNameLookup noLocalhost([](const std::string& host, const std::string&) -> std::vector<net::sock::Address> {
            throw net::Error("Cannot resolve \"" + host + "\": test");
        });
        click(300, 700); // Start Game
        EXPECT_TRUE(embedded.running);
        ASSERT_TRUE(pumpUntil([&] { return scene->state != loginstate::connecting; }));
    }
    EXPECT_EQ(scene->state, loginstate::connectionFailed);
    EXPECT_FALSE(embedded.running);

    // The hosted game, and the way back from it.
    auto* view = new cSceneMain(game, demo, embedded);
    // Real game and team scenes replace the probes for the rest of the test. The lookup override
    // ended with its scope, so this Start Game resolves normally.
    sceneManager.addScene(sceneid::game, view);
    sceneManager.addScene(sceneid::team, new cSceneTeam(*view));
    click(300, 700);
    ASSERT_TRUE(pumpUntil([&] { return scene->state != loginstate::connecting; }));
    EXPECT_EQ(scene->state, loginstate::idle);
    ASSERT_TRUE(embedded.running);
    EXPECT_EQ(embedded.adminId, game.myId);

    testing_support::ScriptClient guest;
    ASSERT_TRUE(guest.connect(embedded.listenPort()));
    // A script client joins the hosted game. The reply lists two players, with admin id 0.
    const std::optional<msg::Login> reply = guest.login("guest", std::string(19, 'h'));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, loginresult::accepted);
    EXPECT_EQ(reply->players.size(), 2u);
    EXPECT_EQ(reply->adminId, 0);

    // The team panel over the game view: Esc to the game, Esc back, Q leaves.
    auto* panel = static_cast<cSceneTeam*>(sceneManager.getCurrent());
    ASSERT_EQ(panel, sceneManager.getScene(sceneid::team));
    panel->load(true);
    EXPECT_EQ(sceneManager.getBackground(), view);
    panel->onKeyDown({CL_KEY_ESCAPE, "\x1b"});
    EXPECT_EQ(sceneManager.getCurrent(), view);
    view->load(true);
    view->onKeyDown({CL_KEY_ESCAPE, "\x1b"});
    EXPECT_EQ(sceneManager.getCurrent(), panel);
    panel->load(true);
    // Q stops the hosted server, returns to the login scene, disconnects this client, and closes
    // the guest's connection.
    panel->onKeyDown({CL_KEY_Q, "q"});
    EXPECT_FALSE(embedded.running);
    EXPECT_EQ(sceneManager.getCurrent(), scene);
    EXPECT_FALSE(theApp.network->server.connected());
    EXPECT_TRUE(guest.waitForClose());
}

TEST_F(LoginLoopback, AnotherServerNeverGetsTheHostedGamesPassword)
{
    // The hosted game is set up first with "secret". The remote must then ask for its own
    // password, and see no wrong password submitted.
    embedded.password = "secret";
    remote.password = "pw1";
    ASSERT_TRUE(remote.start());
    {
        net::ScopedNameLookup noLocalhost([](const std::string& host, const std::string&) -> std::vector<net::sock::Address> {
            throw net::Error("Cannot resolve \"" + host + "\": test");
        });
        click(300, 700);
        ASSERT_TRUE(pumpUntil([&] { return scene->state != loginstate::connecting; }));
    }
    testing::internal::CaptureStdout();
    connectToRemote();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("submitted wrong password"), std::string::npos);
    EXPECT_EQ(scene->state, loginstate::passwordRequired);
}

// A master list of 256 names whose lookups never end: the lobby's pings take
// every lookup slot they may, and leave them held when the lobby closes. A
// login by name afterwards still gets its lookup and joins.
TEST_F(LoginLoopback, ALoginByNameSucceedsWhileTheLobbysPingsHoldEveryPingSlot)
{
    // Lookups of every host except play.good.example are held and never finish.
    testing_support::HeldNameService names([](const std::string& host) { return host != "play.good.example"; });
    // A master reply: an HTTP header, then 256 servers in the lobby's line format.
    std::string list = "HTTP/1.0 200 OK\r\n\r\n";
    for (int i = 0; i < 256; ++i)
        list += "host" + std::to_string(i) + ".example;S" + std::to_string(i) + ";0;0;4;8\n";
    testing_support::FakeMaster master(list);
    lobby::LobbySettings settings;
    settings.masterHost = "127.0.0.1";
    settings.masterPort = master.port();
    lobby::LobbyTimings timings;
    // A short ping timeout lets the refresh end while its lookups are still held.
    timings.pingTimeoutMs = 100;
    lobby::LobbyShared shared;
    lobby::ChatHistory box;
    lobby::LobbyWorkers workers(shared, box, timings);
    workers.start(settings);
    ASSERT_TRUE(names.waitForStarted(1));
    ASSERT_TRUE(pumpUntil([&] { return !shared.refreshRunning; }));
    workers.end();
    // After the lobby ends, the background lookups still running equal the full background share,
    // and none has finished.
    EXPECT_EQ(net::PendingLookup::running(net::LookupShare::background), net::PendingLookup::backgroundShare);
    EXPECT_EQ(names.finished(), 0);

    ASSERT_TRUE(remote.start());
    // A login by name still gets a lookup and joins, while every held lookup stays unfinished.
    scene->serverField.text = "play.good.example:" + std::to_string(remote.listenPort());
    enter();
    ASSERT_TRUE(pumpUntil([&] { return scene->state != loginstate::connecting; }));
    EXPECT_EQ(scene->state, loginstate::idle);
    EXPECT_EQ(sceneManager.getCurrent(), probes[sceneid::team]);
    EXPECT_EQ(remote.players.size(), 1u);
    EXPECT_EQ(names.finished(), 0); // joined while the pings' lookups were still held
}

TEST_F(LoginLoopback, StartGameWhileThePortIsTakenCannotStart)
{
    ASSERT_TRUE(remote.start());
    // The embedded server is given the remote's bound port, so Start Game fails at once with
    // startFailed, logs the error, and leaves nothing running.
    embedded.port = std::to_string(remote.listenPort());
    testing::internal::CaptureStdout();
    click(300, 700);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("some wierd error during connection\n"), std::string::npos);
    EXPECT_EQ(scene->state, loginstate::startFailed);
    EXPECT_FALSE(embedded.running);
}

} // namespace
