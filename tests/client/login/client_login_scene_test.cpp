// The login scene's states and input, against a scripted game server on
// loopback.
#include "tests/client/login/client_login_support.h"

#include <fstream>

#include "base/clock.h"

namespace {

using namespace loginsupport;

class LoginScene : public LoginSceneFixture {};

TEST_F(LoginScene, TheLoginRequestCarriesNicknameVersionAndPasswordInFixedFields)
{
    ScriptedGameServer server;
    connectTo(server);
    const net::Bytes expected = {'e', '2', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6,
                                 'p', 'w', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    scene->sendLogin("pw1");
    ASSERT_TRUE(pumpUntil([&] { return server.requests.size() == 2; }));
    EXPECT_EQ(server.requests[0].size(), 41u);
    EXPECT_EQ(passwordOf(server.requests[0]), ""); // a first login to another server carries none
    EXPECT_EQ(server.requests[1], expected);

    scene->nickField.text = std::string(25, 'n');
    scene->sendLogin("12345678901234567890");
    ASSERT_TRUE(pumpUntil([&] { return server.requests.size() == 3; }));
    const net::Bytes& cut = server.requests[2];
    ASSERT_EQ(cut.size(), 41u);
    EXPECT_EQ(cut[19], 0);
    EXPECT_EQ(cut[20], 6);
    EXPECT_EQ(passwordOf(cut), "1234567890123456789");
    EXPECT_EQ(cut[40], 0);
}

TEST_F(LoginScene, EachAnswerOfTheServerGivesItsState)
{
    struct Case {
        const char* name;
        net::Bytes reply;
        int state;
        bool stillConnected;
    };
    const Case cases[] = {
        {"full", refusal(loginresult::serverFull), loginstate::serverFull, false},
        {"already logged in", refusal(loginresult::alreadyLoggedIn), loginstate::connectionFailed, false},
        {"version", refusal(loginresult::wrongVersion, 7), loginstate::wrongVersion, false},
        {"password", refusal(loginresult::passwordRequired), loginstate::passwordRequired, true},
        {"result 9", refusal(9), loginstate::connectionFailed, false},
        {"20 bytes", net::Bytes(20, 0), loginstate::connectionFailed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedGameServer server;
        scene->state = loginstate::idle;
        testing::internal::CaptureStdout();
        connectTo(server);
        const net::ConnectionHandle attempt = scene->attempt();
        answer(server, c.reply);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(scene->state, c.state);
        EXPECT_EQ(attempt.connected(), c.stillConnected);
        if (c.reply.size() >= 28) {
            EXPECT_NE(log.find("Error " + std::to_string(c.reply[0]) + "\n"), std::string::npos) << log;
        }
        // The server closing a refused connection changes nothing more.
        if (!c.stillConnected) {
            ASSERT_TRUE(pumpUntil([&] { return server.disconnects == 1; }));
            pumpFor(5);
            EXPECT_EQ(scene->state, c.state);
        }
    }
    EXPECT_EQ(scene->neededVersion, 7);
}

TEST_F(LoginScene, APasswordIsAskedForAndAnEmptyOneSendsTheSpectatorPassword)
{
    ScriptedGameServer server;
    connectTo(server);
    answer(server, refusal(loginresult::passwordRequired));
    ASSERT_EQ(scene->state, loginstate::passwordRequired);

    scene->passwordField.text = "pw1";
    enter();
    EXPECT_EQ(scene->state, loginstate::connecting);
    EXPECT_EQ(scene->passwordField.text, "");
    ASSERT_TRUE(pumpUntil([&] { return server.requests.size() == 2; }));
    EXPECT_EQ(passwordOf(server.requests[1]), "pw1");
    answer(server, refusal(loginresult::passwordRequired));

    enter();
    ASSERT_TRUE(pumpUntil([&] { return server.requests.size() == 3; }));
    EXPECT_EQ(passwordOf(server.requests[2]), defaultSpectatorPassword);
    EXPECT_EQ(server.connections.size(), 1u); // all on one connection
}

// The first prompt asks for a password; one that answers a login with a
// password says that it was wrong; leaving and connecting again asks anew.
TEST_F(LoginScene, APasswordRefusedAfterOneWasSentIsWrong)
{
    ScriptedGameServer server;
    connectTo(server);
    answer(server, refusal(loginresult::passwordRequired));
    ASSERT_EQ(scene->state, loginstate::passwordRequired);
    EXPECT_FALSE(scene->wrongPassword);

    scene->passwordField.text = "pw1";
    enter();
    ASSERT_TRUE(pumpUntil([&] { return server.requests.size() == 2; }));
    answer(server, refusal(loginresult::passwordRequired));
    ASSERT_EQ(scene->state, loginstate::passwordRequired);
    EXPECT_TRUE(scene->wrongPassword);

    key(CL_KEY_ESCAPE, "\x1b");
    ASSERT_EQ(scene->state, loginstate::idle);
    connectTo(server);
    answer(server, refusal(loginresult::passwordRequired));
    EXPECT_FALSE(scene->wrongPassword);
}

TEST_F(LoginScene, ThePromptIsLeftWithEscAClickOutsideOrAMenu)
{
    sceneManager.addScene(sceneid::options, probes[sceneid::options] = new ProbeScene);
    struct Case {
        const char* name;
        std::function<void(LoginScene&)> leave;
    };
    const Case cases[] = {
        {"esc", [](LoginScene& t) { t.key(CL_KEY_ESCAPE, "\x1b"); }},
        {"click outside", [](LoginScene& t) { t.click(100, 100); }},
        {"options", [](LoginScene& t) { t.key(CL_KEY_F2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedGameServer server;
        scene->state = loginstate::idle;
        scene->load(true);
        sceneManager.setCurrent(sceneid::login);
        connectTo(server);
        answer(server, refusal(loginresult::passwordRequired));
        click(500, 400); // inside the dialog: nothing
        EXPECT_EQ(scene->state, loginstate::passwordRequired);
        c.leave(*this);
        EXPECT_EQ(scene->state, loginstate::idle);
        EXPECT_FALSE(theApp.quitRequested);
        EXPECT_FALSE(scene->attempt().valid());
        ASSERT_TRUE(pumpUntil([&] { return server.disconnects == 1; }));
    }
}

// The server closes the connection while the prompt is open (its login
// deadline): the prompt stays, and its answer logs in on a new connection
// with that password, an empty field as a spectator.
TEST_F(LoginScene, ThePromptOutlivesTheServersCloseAndItsAnswerLogsInAnew)
{
    const struct {
        const char* typed;
        std::string sent;
    } cases[] = {{"pw1", "pw1"}, {"", defaultSpectatorPassword}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedGameServer server;
        scene->state = loginstate::idle;
        connectTo(server);
        answer(server, refusal(loginresult::passwordRequired));
        server.last.disconnect();
        ASSERT_TRUE(pumpUntil([&] { return !scene->attempt().valid(); }));
        pumpFor(5);
        EXPECT_EQ(scene->state, loginstate::passwordRequired);

        scene->passwordField.text = c.typed;
        enter();
        EXPECT_EQ(scene->state, loginstate::connecting);
        EXPECT_EQ(scene->passwordField.text, "");
        ASSERT_TRUE(pumpUntil([&] { return server.requests.size() == 2; }));
        EXPECT_EQ(server.connections.size(), 2u);
        EXPECT_EQ(passwordOf(server.requests[1]), c.sent);
        answer(server, acceptance());
        EXPECT_EQ(scene->state, loginstate::idle);
        EXPECT_EQ(sceneManager.getCurrent(), probes[sceneid::team]);
        sceneManager.setCurrent(sceneid::login);
        scene->load(true);
    }
}

TEST_F(LoginScene, AClosedPortIsAFailedConnection)
{
    std::uint16_t closedPort = 0;
    {
        net::Session probe("Floeclash");
        probe.startListen("0");
        closedPort = probe.listenPort();
    }
    scene->serverField.text = "127.0.0.1:" + std::to_string(closedPort);
    testing::internal::CaptureStdout();
    enter();
    ASSERT_TRUE(pumpUntil([&] { return scene->state != loginstate::connecting; }));
    EXPECT_EQ(scene->state, loginstate::connectionFailed);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("connect failed\n"), std::string::npos);
}

TEST_F(LoginScene, EmptyFieldsAndBadPortsAreCaughtBeforeConnecting)
{
    struct Case {
        const char* name;
        std::string nick, server;
        std::function<void(LoginScene&)> act;
        int state;
        const char* log;
    };
    const auto connectClick = [](LoginScene& t) { t.click(800, 700); };
    const auto startClick = [](LoginScene& t) { t.click(300, 700); };
    const auto enterKey = [](LoginScene& t) { t.enter(); };
    const Case cases[] = {
        {"connect without nickname", "", "host", connectClick, loginstate::noNickname, "No nickname entered\n"},
        {"start without nickname", "", "", startClick, loginstate::noNickname, "No nickname entered\n"},
        {"enter without server", "e2e", "", enterKey, loginstate::noServer, "No server entered\n"},
        {"empty port", "e2e", "host:", enterKey, loginstate::startFailed, "some wierd error during connection\n"},
        {"port zero", "e2e", "127.0.0.1:0", enterKey, loginstate::startFailed, "some wierd error during connection\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->state = loginstate::connectionFailed;
        scene->nickField.text = c.nick;
        scene->serverField.text = c.server;
        testing::internal::CaptureStdout();
        c.act(*this);
        EXPECT_NE(testing::internal::GetCapturedStdout().find(c.log), std::string::npos);
        EXPECT_EQ(scene->state, c.state);
        EXPECT_FALSE(scene->attempt().valid());
    }
    EXPECT_FALSE(embedded.running);
}

TEST_F(LoginScene, ConnectingAgainClosesTheAttemptBeforeAndIgnoresItsEvents)
{
    ScriptedGameServer server;
    connectTo(server);
    const net::ConnectionHandle first = scene->attempt();
    scene->state = loginstate::connectionFailed; // as after a failure, so Connect acts again
    connectTo(server);
    const net::ConnectionHandle second = scene->attempt();
    EXPECT_FALSE(first.connected());
    ASSERT_TRUE(pumpUntil([&] { return server.openConnections() == 1; }));

    scene->onReciveLogin(acceptance(), first);
    scene->onDisconnected(first);
    EXPECT_EQ(scene->state, loginstate::connecting);
    EXPECT_TRUE(scene->attempt() == second);

    // Accepted: the game owns the connection; its later end is not this scene's.
    answer(server, acceptance());
    EXPECT_EQ(scene->state, loginstate::idle);
    EXPECT_FALSE(scene->attempt().valid());
    EXPECT_TRUE(theApp.network->server == second);
    sceneManager.setCurrent(sceneid::login);
    scene->load(true);
    theApp.network->server.disconnect();
    pumpFor(20);
    EXPECT_EQ(scene->state, loginstate::idle);
}

TEST_F(LoginScene, AcceptedLoginsHandOverToTeamSelectionOrTheGameView)
{
    {
        ScriptedGameServer server;
        testing::internal::CaptureStdout();
        connectTo(server);
        answer(server, acceptance(loginresult::accepted, 3));
        EXPECT_NE(testing::internal::GetCapturedStdout().find(
                      "cSceneLogin::onReciveLogin - Response: 0, MyPlayerID: 3 - NumPlayers: 1\n"),
                  std::string::npos);
        EXPECT_EQ(sceneManager.getCurrent(), probes[sceneid::team]);
        EXPECT_FALSE(scene->inputConnected);
        EXPECT_FALSE(game.spectatorClient);
        EXPECT_EQ(game.players[3].name, "e2e");
        std::ifstream saved("Floeclash.xml");
        const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("server=\"" + server.address() + "\""), std::string::npos) << text;
    }
    sceneManager.setCurrent(sceneid::login);
    scene->load(true);
    ScriptedGameServer server;
    connectTo(server);
    answer(server, acceptance(loginresult::acceptedAsSpectator, 1));
    EXPECT_EQ(sceneManager.getCurrent(), probes[sceneid::game]);
    EXPECT_EQ(sceneManager.getBackground(), probes[sceneid::game]);
    EXPECT_TRUE(game.spectatorClient);
}

TEST_F(LoginScene, WhileConnectingOnlyExitTutorialEscAltEnterAndFieldClicksAct)
{
    for (int id : {sceneid::options, sceneid::lobby, sceneid::replays})
        sceneManager.addScene(id, probes[id] = new ProbeScene);
    ScriptedGameServer server;
    connectTo(server);
    const net::ConnectionHandle attempt = scene->attempt();
    scene->focus = &scene->nickField;
    sounds.played.clear();

    key(CL_KEY_X, "x");
    enter();
    for (int f : {CL_KEY_F2, CL_KEY_F3, CL_KEY_F4})
        key(f);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{800, 700}, {300, 700}, {50, 30}, {50, 70}, {60, 590}})
        click(x, y);
    EXPECT_EQ(scene->nickField.text, "e2e");
    EXPECT_EQ(sceneManager.getCurrent(), scene);
    EXPECT_TRUE(scene->attempt() == attempt);
    EXPECT_EQ(scene->state, loginstate::connecting);
    EXPECT_TRUE(sounds.played.empty());

    click(600, 520); // the server field still takes the focus
    EXPECT_EQ(scene->focus, &scene->serverField);
    EXPECT_EQ(sounds.played, std::vector<int>{6});

    keys::keyPressed(CL_KEY_MENU);
    enter(); // Alt+Enter is the screen's, not a connect
    keys::keyReleased(CL_KEY_MENU);
    EXPECT_TRUE(scene->attempt() == attempt);

    scene->onMouseMove({0, "", 800, 700});
    scene->onMouseMove({0, "", 950, 30});
    EXPECT_TRUE(scene->hoverExit);
    EXPECT_EQ(sounds.played, (std::vector<int>{6, 6})); // only [Exit] sounds

    click(50, 110); // [Tutorial] acts: without the file it says so, and the attempt ends
    EXPECT_EQ(scene->state, loginstate::noTutorial);
    EXPECT_FALSE(attempt.connected());
}

TEST_F(LoginScene, EscAndExitQuitAndSave)
{
    for (bool viaKey : {true, false}) {
        SCOPED_TRACE(viaKey ? "esc" : "exit");
        theApp.quitRequested = false;
        scene->load(true);
        // [Exit] quits also while a login waits; Esc would cancel that one.
        scene->state = viaKey ? loginstate::connectionFailed : loginstate::connecting;
        std::filesystem::remove("Floeclash.xml");
        if (viaKey)
            key(CL_KEY_ESCAPE, "\x1b");
        else
            click(950, 30);
        EXPECT_TRUE(theApp.quitRequested);
        EXPECT_FALSE(scene->initialised);
        EXPECT_TRUE(std::filesystem::exists("Floeclash.xml"));
    }
}

// A server that takes the connection and never answers the login: ten
// seconds after the login went out (on the first connection, or again with
// the prompt's password) the connection is closed, the status line says so
// and Connect works again.
TEST_F(LoginScene, ALoginWithoutAnswerIsGivenUpAfterTenSeconds)
{
    base::ManualClock clock;
    base::ScopedClock clockScope{clock};
    for (bool afterPrompt : {false, true}) {
        SCOPED_TRACE(afterPrompt ? "password sent again" : "first login");
        ScriptedGameServer server;
        scene->state = loginstate::idle;
        connectTo(server);
        if (afterPrompt) {
            answer(server, refusal(loginresult::passwordRequired));
            clock.advance(loginReplyTimeoutMs); // the prompt waits for the player
            scene->frame();
            ASSERT_EQ(scene->state, loginstate::passwordRequired);
            scene->passwordField.text = "pw1";
            enter();
            ASSERT_TRUE(pumpUntil([&] { return server.requests.size() == 2; }));
        }
        clock.advance(loginReplyTimeoutMs - 1);
        scene->frame();
        EXPECT_EQ(scene->state, loginstate::connecting);
        EXPECT_TRUE(scene->attempt().connected());

        testing::internal::CaptureStdout();
        clock.advance(1);
        scene->frame(); // the events of its pass may still bring the reply
        EXPECT_EQ(scene->state, loginstate::connecting);
        pumpFor(2);
        graphics.clear();
        scene->frame();
        EXPECT_EQ(testing::internal::GetCapturedStdout().find("The server did not answer the login\n"), 0u);
        EXPECT_EQ(scene->state, loginstate::noAnswer);
        EXPECT_NE(graphics.fonts[2].find("The server did not answer"), nullptr);
        EXPECT_FALSE(scene->attempt().valid());
        ASSERT_TRUE(pumpUntil([&] { return server.disconnects == 1; }));

        const std::size_t sent = server.requests.size();
        connectTo(server); // Enter acts again
        EXPECT_EQ(server.requests.size(), sent + 1);
        EXPECT_EQ(server.connections.size(), 2u);
        scene->frame();
        EXPECT_EQ(scene->state, loginstate::connecting);
    }
}

// The main loop delivers events after each frame: a reply read in the pass
// whose frame reached the deadline is the login's answer, not a late one.
TEST_F(LoginScene, AReplyHandledInTheDeadlinesPassCounts)
{
    base::ManualClock clock;
    base::ScopedClock clockScope{clock};
    ScriptedGameServer server;
    connectTo(server);
    clock.advance(loginReplyTimeoutMs - 1);
    scene->frame();
    server.reply(refusal(loginresult::passwordRequired)); // on its way
    clock.advance(1);
    scene->frame(); // the deadline's pass: its events follow
    ASSERT_TRUE(pumpUntil([&] { return scene->state != loginstate::connecting; }));
    EXPECT_EQ(scene->state, loginstate::passwordRequired);
    EXPECT_TRUE(scene->attempt().connected());
}

// Esc ends a login that waits, for the connection or for the reply,
// instead of quitting; a second Esc quits.
TEST_F(LoginScene, EscCancelsAWaitingLogin)
{
    for (bool handshakeDone : {false, true}) {
        SCOPED_TRACE(handshakeDone ? "waiting for the reply" : "waiting for the connection");
        ScriptedGameServer server;
        scene->state = loginstate::idle;
        scene->load(true);
        if (handshakeDone) {
            connectTo(server);
        } else {
            scene->serverField.text = server.address();
            enter();
        }
        ASSERT_EQ(scene->state, loginstate::connecting);
        key(CL_KEY_ESCAPE, "\x1b");
        EXPECT_EQ(scene->state, loginstate::idle);
        EXPECT_FALSE(theApp.quitRequested);
        EXPECT_FALSE(scene->attempt().valid());
        pumpFor(20);
        EXPECT_EQ(scene->state, loginstate::idle); // no late "connect failed"
        EXPECT_EQ(theApp.network->session().connections().size(), 0u);
        key(CL_KEY_ESCAPE, "\x1b");
        EXPECT_TRUE(theApp.quitRequested);
        theApp.quitRequested = false;
    }
}

// After a login given up ("The server did not answer") or cancelled with
// Esc, the next Connect waits for its own handshake and login: a frame
// drawn before the handshake is done (as with a server on another machine,
// where it takes longer than a frame) keeps it connecting, and its reply
// deadline counts from its own login.
TEST_F(LoginScene, TheConnectAfterAGivenUpLoginOutlivesAHandshakeLongerThanAFrame)
{
    base::ManualClock clock;
    base::ScopedClock clockScope{clock};
    for (bool byEsc : {false, true}) {
        SCOPED_TRACE(byEsc ? "after Esc" : "after no answer");
        ScriptedGameServer server;
        scene->state = loginstate::idle;
        connectTo(server);
        if (byEsc) {
            key(CL_KEY_ESCAPE, "\x1b");
            ASSERT_EQ(scene->state, loginstate::idle);
            clock.advance(loginReplyTimeoutMs); // the player waits before connecting again
        } else {
            clock.advance(loginReplyTimeoutMs);
            testing::internal::CaptureStdout();
            scene->frame(); // the events of its pass may still bring the reply
            scene->frame();
            testing::internal::GetCapturedStdout();
            ASSERT_EQ(scene->state, loginstate::noAnswer);
        }
        ASSERT_TRUE(pumpUntil([&] { return server.disconnects == 1; }));

        enter();
        ASSERT_EQ(scene->state, loginstate::connecting);
        for (int frame = 0; frame < 3; ++frame)
            scene->frame(); // no event pumped yet: the handshake is still under way
        EXPECT_EQ(scene->state, loginstate::connecting);
        if (!scene->attempt().valid()) {
            ADD_FAILURE() << "the attempt was given up";
            continue;
        }
        ASSERT_TRUE(pumpUntil([&] { return server.requests.size() == 2; }));
        clock.advance(loginReplyTimeoutMs - 1);
        scene->frame();
        EXPECT_EQ(scene->state, loginstate::connecting);
        answer(server, refusal(loginresult::serverFull));
        EXPECT_EQ(scene->state, loginstate::serverFull);
    }
}

TEST_F(LoginScene, MenusOpenOverTheLoginScreenWhenTheyExist)
{
    testing::internal::CaptureStdout();
    key(CL_KEY_F2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Scene not loaded\n");
    EXPECT_EQ(sceneManager.getCurrent(), scene);
    EXPECT_TRUE(scene->inputConnected);
    EXPECT_FALSE(scene->overlayOpen);

    sceneManager.addScene(sceneid::lobby, probes[sceneid::lobby] = new ProbeScene);
    scene->nickField.text.clear();
    click(60, 590); // the lobby picture wants a nickname
    EXPECT_EQ(scene->state, loginstate::noNickname);
    EXPECT_EQ(sceneManager.getCurrent(), scene);
    key(CL_KEY_F3); // the key does not
    EXPECT_EQ(sceneManager.getCurrent(), probes[sceneid::lobby]);
    EXPECT_EQ(sceneManager.getBackground(), scene);
    EXPECT_TRUE(scene->overlayOpen);
    EXPECT_FALSE(scene->inputConnected);

    // The lobby closes: back with input, and the settings are saved.
    std::filesystem::remove("Floeclash.xml");
    sceneManager.setCurrent(sceneid::login);
    sceneManager.setBackground(sceneid::none);
    scene->load(true);
    EXPECT_FALSE(scene->overlayOpen);
    EXPECT_TRUE(std::filesystem::exists("Floeclash.xml"));
    EXPECT_FALSE(scene->connectInput());
}

TEST_F(LoginScene, TabMovesTheFocusAndTypingGoesToTheFocusedField)
{
    click(600, 440);
    EXPECT_EQ(scene->focus, &scene->nickField);
    key(CL_KEY_X, "x");
    EXPECT_EQ(scene->nickField.text, "e2ex");
    key(CL_KEY_TAB, "\t");
    EXPECT_EQ(scene->focus, &scene->serverField);
    key(CL_KEY_TAB, "\t");
    EXPECT_EQ(scene->focus, &scene->nickField);
    click(600, 620);
    EXPECT_EQ(scene->focus, nullptr);
}

TEST_F(LoginScene, TheTutorialStartsWhenItsFileIsThere)
{
    std::filesystem::create_directories("replays");
    std::ofstream("replays/Floeclash Tutorial.fcd") << "replay";
    click(50, 110);
    EXPECT_TRUE(scene->tutorialPlaying);
    EXPECT_EQ(sceneManager.getCurrent(), probes[sceneid::game]);
    EXPECT_EQ(sceneManager.getBackground(), nullptr);
    EXPECT_TRUE(game.gameRunning);
    EXPECT_EQ(game.adminId, 0);
    EXPECT_FALSE(scene->inputConnected);
}

// Enter's meaning comes from the events before it: Alt already released on
// the keyboard when Enter is handled still makes it Alt+Enter, and Alt still
// down on the keyboard after its release event no longer does.
TEST_F(LoginScene, AltEnterFollowsTheKeyEventsNotTheKeyboardAtHandlingTime)
{
    ScriptedGameServer server;
    scene->serverField.text = server.address();

    keys::keyPressed(CL_KEY_MENU);
    keyboard.down.clear();
    enter();
    EXPECT_EQ(scene->state, loginstate::idle);
    EXPECT_FALSE(scene->attempt().connected());

    keys::keyReleased(CL_KEY_MENU);
    keyboard.down = {CL_KEY_MENU};
    enter();
    EXPECT_EQ(scene->state, loginstate::connecting);
}

} // namespace
