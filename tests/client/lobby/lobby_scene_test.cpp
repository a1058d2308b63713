// The lobby scene over a recording GUI, recording graphics and sounds and a
// manual clock: the slide, the double click, the buttons and their hover
// sound, the queued list changes. Runs in a network namespace of its own
// (the update thread binds the discovery port).
#include <gtest/gtest.h>

#include <ClanLib/display.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "client/app/scene_manager.h"
#include "client/globals.h"
#include "client/lobby/chat_thread.h"
#include "client/lobby/scene_lobby.h"
#include "client/login/scene_login.h"
#include "tests/client/client_fakes.h"
#include "tests/client/replays/client_demo_support.h"
#include "tests/fakes/fake_master.h"
#include "tests/support/held_name_service.h"
#include "tests/support/server_process.h"

namespace {

class FakeGui : public lobby::LobbyGui {
public:
    std::vector<lobby::ServerRow> rows;
    int draws = 0;
    bool inputEnabled = true; // the library's manager takes the input when made
    lobby::ChatHistory history;
    std::string input;

    void clearRows() override { rows.clear(); }
    void addRow(const lobby::ServerRow& row) override { rows.push_back(row); }
    void setPing(std::size_t position, const std::string& ping) override
    {
        if (position < rows.size())
            rows[position][lobby::ping] = ping;
    }
    void draw() override { ++draws; }
    void enableInput() override { inputEnabled = true; }
    void disableInput() override { inputEnabled = false; }
    lobby::ChatHistory& chat() override { return history; }
    std::string inputText() override { return input; }
    void clearInput() override { input.clear(); }

    std::vector<std::string> chatTexts()
    {
        history.takePending();
        std::vector<std::string> out;
        for (const lobby::ChatLine& line : history.lines())
            out.push_back(line.text);
        return out;
    }
};

class LobbyScene : public demotest::DemoFixture {
protected:
    void SetUp() override
    {
        DemoFixture::SetUp();
        sceneManager.addScene(sceneid::login, new fakes::ProbeScene);
        login.lobbySettings.broadcast = "127.255.255.255";
        lobby_ = new cSceneLobby(login, game, [this] {
            auto made = std::make_unique<FakeGui>();
            gui = made.get();
            return made;
        });
        sceneManager.addScene(sceneid::lobby, lobby_);
    }
    void TearDown() override
    {
        sceneManager.deleteAll();
        DemoFixture::TearDown();
    }
    // A visit and its first frame.
    void open()
    {
        sceneManager.setBackground(sceneid::login);
        sceneManager.setCurrent(sceneid::lobby);
        lobby_->load(true);
        lobby_->frame();
    }
    void frame(std::uint64_t ms)
    {
        clock.advance(ms);
        lobby_->frame();
    }
    // Frames of 16 ms until the slide rests, at most `limit` ms.
    int framesUntilResting(int limit = 2000)
    {
        int elapsed = 0;
        while (lobby_->slidingIn && elapsed < limit) {
            frame(16);
            elapsed += 16;
        }
        return elapsed;
    }
    void click(int x, int y) { lobby_->onMouseDown({0, "", x, y}); }
    void move(int x, int y) { lobby_->onMouseMove({0, "", x, y}); }

    fakes::FakeGraphics graphicsFake;
    fakes::RecordingSounds soundsFake;
    fakes::FakeKeyboard keyboardFake;
    ScopedGraphics graphicsScope{graphicsFake};
    ScopedSoundSink soundScope{soundsFake};
    keys::ScopedKeyboard keyboardScope{keyboardFake};
    cServer embedded{ServerRole::Embedded};
    cSceneLogin login{game, embedded, demo};
    cSceneLobby* lobby_ = nullptr;
    FakeGui* gui = nullptr;
};

TEST_F(LobbyScene, SlidesInRestsAndSlidesOutToTheLoginScene)
{
    open();
    EXPECT_FLOAT_EQ(lobby_->slideOffset, -765.0f); // the first step is 1 ms, whatever time passed
    EXPECT_FALSE(gui->inputEnabled);
    EXPECT_LE(framesUntilResting(), 600);
    EXPECT_FALSE(lobby_->slidingIn);
    EXPECT_EQ(lobby_->slideOffset, 0.0f);
    EXPECT_TRUE(gui->inputEnabled);
    const int draws = gui->draws;
    frame(16);
    EXPECT_EQ(gui->draws, draws + 1); // drawn only while resting

    lobby_->onKeyDown({CL_KEY_ESCAPE, "", 0, 0});
    EXPECT_TRUE(lobby_->closing);
    frame(16);
    EXPECT_FALSE(gui->inputEnabled);
    EXPECT_TRUE(soundsFake.played.empty()); // Esc leaves without a click
    for (int i = 0; i < 100 && sceneManager.getCurrent() == lobby_; ++i)
        frame(16);
    EXPECT_EQ(sceneManager.getCurrent(), sceneManager.getScene(sceneid::login));
    EXPECT_FALSE(lobby_->initialised);
    EXPECT_EQ(lobby_->workers()->update(), nullptr); // the update thread ended
    EXPECT_EQ(gui->draws, draws + 1);
}

TEST_F(LobbyScene, LongFramesAndLeavingMidSlideStillEnd)
{
    open();
    frame(400); // one slow frame: the slide goes on and rests
    EXPECT_LE(framesUntilResting(), 600);
    EXPECT_EQ(lobby_->slideOffset, 0.0f);
    lobby_->onKeyDown({CL_KEY_ESCAPE, "", 0, 0});
    frame(400);
    for (int i = 0; i < 100 && sceneManager.getCurrent() == lobby_; ++i)
        frame(16);
    EXPECT_EQ(sceneManager.getCurrent(), sceneManager.getScene(sceneid::login));

    // Leaving during the slide-in ends the slide too.
    open();
    frame(16);
    lobby_->onKeyDown({CL_KEY_ESCAPE, "", 0, 0});
    for (int i = 0; i < 100 && sceneManager.getCurrent() == lobby_; ++i)
        frame(16);
    EXPECT_EQ(sceneManager.getCurrent(), sceneManager.getScene(sceneid::login));
    EXPECT_FALSE(gui->inputEnabled);
}

TEST_F(LobbyScene, ASecondClickOnTheSameRowWithin2SecondsJoins)
{
    struct Click {
        std::uint64_t afterMs;
        std::string address;
    };
    struct Case {
        std::vector<Click> clicks;
        std::string joined;
    } cases[] = {
        {{{0, "A"}, {500, "A"}}, "A"},
        {{{0, "A"}, {3000, "A"}}, ""},
        {{{0, "A"}, {100, "B"}, {100, "B"}}, "B"},
        {{{0, "A"}, {100, "B"}, {100, "A"}}, ""},
        {{{0, ""}, {100, ""}}, ""},
    };
    for (const Case& c : cases) {
        open();
        framesUntilResting();
        for (const Click& k : c.clicks) {
            frame(k.afterMs);
            lobby_->onTreeSelection(k.address);
        }
        EXPECT_EQ(lobby_->chosenAddress, c.joined) << c.clicks.size() << " clicks, last " << c.clicks.back().address;
        EXPECT_EQ(lobby_->closing, !c.joined.empty());
        lobby_->deinit();
        lobby_->doubleClickTimer = 0;
    }
}

TEST_F(LobbyScene, ButtonsAndTheirHoverSound)
{
    login.lobbySettings.masterHost = "127.0.0.1";
    login.lobbySettings.masterPort = testing_support::freePort();
    login.lobbyMode = 1;
    open();
    framesUntilResting();

    // Unavailable buttons do nothing and stay silent.
    ASSERT_TRUE(lobby_->shared().refreshRunning); // the discovery listens on the manual clock
    click(190, 500); // [Refresh]
    click(820, 500); // [Connect] without a selection
    click(190, 70);  // [Local] while local
    EXPECT_TRUE(soundsFake.played.empty());
    EXPECT_FALSE(lobby_->closing);

    // [Internet] writes the waiting line once a visit.
    click(190, 100);
    click(190, 70);
    click(190, 100);
    EXPECT_EQ(login.lobbyMode, 0);
    EXPECT_EQ(soundsFake.played, (std::vector<int>{7, 7, 7}));
    const auto texts = gui->chatTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Connecting to Floeclash chat. Please wait for chat..."), 1);
    EXPECT_EQ(texts.back(), "Connecting to Floeclash chat. Please wait for chat...");

    // One hover sound per entry from outside every button.
    soundsFake.played.clear();
    for (auto [x, y] : {std::pair{600, 300}, {500, 500}, {820, 500}, {600, 300}, {500, 500}})
        move(x, y);
    EXPECT_EQ(soundsFake.played, (std::vector<int>{6, 6}));

    // [Connect] joins the selected row.
    lobby_->onTreeSelection("10.0.0.1:4000");
    soundsFake.played.clear();
    click(820, 500);
    EXPECT_EQ(soundsFake.played, (std::vector<int>{7}));
    EXPECT_EQ(lobby_->chosenAddress, "10.0.0.1:4000");
    EXPECT_TRUE(lobby_->closing);
}

// A master list of host names whose lookups never answer (until the test
// ends): [Local], [Internet], Esc and every frame of the way out each return
// within a frame's time; the lookups are left behind, still unanswered.
TEST_F(LobbyScene, LookupsThatNeverAnswerHoldUpNoButtonAndNoFrame)
{
    testing_support::HeldNameService names;
    std::string reply = "HTTP/1.0 200 OK\r\n\r\n";
    for (int i = 0; i < 64; ++i)
        reply += "host" + std::to_string(i) + ".example;S" + std::to_string(i) + ";0;0;4;8\n";
    testing_support::FakeMaster master(reply);
    login.lobbySettings.masterHost = "127.0.0.1";
    login.lobbySettings.masterPort = master.port();
    login.lobbyMode = 0;
    open();
    framesUntilResting();
    ASSERT_TRUE(names.waitForStarted(lobby::cLobbyUpdateThread::pingsAtOnce));

    std::chrono::steady_clock::duration slowest{};
    const auto timed = [&](const std::function<void()>& call) {
        const auto begin = std::chrono::steady_clock::now();
        call();
        slowest = std::max(slowest, std::chrono::steady_clock::now() - begin);
    };
    timed([&] { click(190, 70); }); // [Local]
    timed([&] { frame(16); });
    timed([&] { click(190, 100); }); // [Internet]: the list again, new lookups
    ASSERT_TRUE(names.waitForStarted(2 * lobby::cLobbyUpdateThread::pingsAtOnce));
    timed([&] { lobby_->onKeyDown({CL_KEY_ESCAPE, "", 0, 0}); });
    for (int i = 0; i < 100 && sceneManager.getCurrent() == lobby_; ++i)
        timed([&] { frame(16); });
    EXPECT_EQ(sceneManager.getCurrent(), sceneManager.getScene(sceneid::login));
    EXPECT_FALSE(lobby_->initialised);
    EXPECT_LT(slowest, std::chrono::milliseconds(100));
    EXPECT_EQ(names.finished(), 0);
}

TEST_F(LobbyScene, WithoutAMasterServerTheListIsLocalAndInternetInert)
{
    login.lobbyMode = 0;
    open();
    framesUntilResting();
    const auto texts = gui->chatTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.back(), "No master server set: local servers only");
    click(190, 100);
    click(190, 70);
    EXPECT_TRUE(soundsFake.played.empty());
    EXPECT_EQ(login.lobbyMode, 0); // the choice is kept
    frame(16);
    const auto* internet = graphicsFake.fonts[2].find("[Internet]");
    const auto* local = graphicsFake.fonts[2].find("[Local]");
    ASSERT_TRUE(internet && local);
    EXPECT_EQ(internet->colour, lobbycolour::unavailable);
    EXPECT_EQ(local->colour, lobbycolour::activeMode);
}

// Enter without a chat connection says so in the chat box and keeps the
// typed line; an empty line says nothing.
TEST_F(LobbyScene, EnterWithoutAChatConnectionSaysSoAndKeepsTheLine)
{
    open();
    framesUntilResting();
    const std::size_t before = gui->chatTexts().size();
    gui->onReturn();
    frame(16);
    EXPECT_EQ(gui->chatTexts().size(), before);

    gui->input = "hello";
    gui->onReturn();
    frame(16);
    const auto texts = gui->chatTexts();
    ASSERT_EQ(texts.size(), before + 1);
    EXPECT_EQ(texts.back(), "Not connected to the chat: line not sent");
    EXPECT_EQ(gui->history.lines().back().colour, lobby::chatInfoColour);
    EXPECT_EQ(gui->input, "hello");
}

TEST_F(LobbyScene, QueuedListChangesAreAppliedInOrderOnTheNextFrame)
{
    open();
    framesUntilResting();
    {
        std::lock_guard lock(lobby_->shared().listMutex);
        auto& queue = lobby_->shared().listUpdates;
        queue.push_back({lobby::ListUpdate::Kind::clear, {}, 0, ""});
        lobby::ServerRow a{}, b{};
        a[lobby::name] = "A";
        b[lobby::name] = "B";
        queue.push_back({lobby::ListUpdate::Kind::addRow, a, 0, ""});
        queue.push_back({lobby::ListUpdate::Kind::addRow, b, 0, ""});
        queue.push_back({lobby::ListUpdate::Kind::setPing, {}, 1, "42"});
        queue.push_back({lobby::ListUpdate::Kind::setPing, {}, 7, "13"}); // past the end: ignored
    }
    frame(16);
    ASSERT_EQ(gui->rows.size(), 2u);
    EXPECT_EQ(gui->rows[0][lobby::name], "A");
    EXPECT_EQ(gui->rows[1][lobby::ping], "42");
    const auto* header = graphicsFake.fonts[1].find("Ping");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->x, 105 + 280 + 90 + 130 + 130);
    EXPECT_EQ(header->y, 137);
}

} // namespace
