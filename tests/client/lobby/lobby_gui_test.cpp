// The lobby's GUI drawn and driven for real: the library's GUI with the
// lobby's styles in this process, on a private X server with a software
// OpenGL window and the generated archive, the pointer and the keyboard
// driven with xdotool while frames are drawn, the screen read back.
#include <gtest/gtest.h>

// After the test framework: the library's X headers define None and Status.
#include "tests/client/client_fakes.h"
#include "tests/client/replays/client_demo_support.h"

#include <ClanLib/core.h>
#include <ClanLib/display.h>
#include <ClanLib/gui.h>
#include <ClanLib/guistylesilver.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/app/scene_manager.h"
#include "client/globals.h"
#include "client/lobby/gui_styles.h"
#include "client/lobby/lobby_gui_library.h"
#include "client/lobby/scene_lobby.h"
#include "client/login/scene_login.h"
#include "tests/client/library_screen.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/pixels.h"
#include "tests/e2e/x_session.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What lies under the lobby's GUI: a colour no style draws.
constexpr std::uint32_t board = 0x406080;
// The list's client area on the screen (the list has no header), its rows'
// height with the rows' font, and the list's right edge.
constexpr int clientLeft = 97, clientTop = 169, rowHeight = 16, listRight = 905;
constexpr int listWidth = 905 - 96;
// A point in a row's last column right of its text: only the fills show there.
constexpr int fillX = clientLeft + 780;

int rowY(int row, int scroll = 0) { return clientTop + row * rowHeight - scroll + rowHeight / 2; }

lobby::ServerRow serverRow(int i)
{
    return {"Server " + std::to_string(i), "1/4", "0/8", "127.0.0.1:" + std::to_string(40000 + i), "5", "no", "", ""};
}

// `argb` blended over the opaque `under`, as the display blends.
std::uint32_t over(std::uint32_t argb, std::uint32_t under)
{
    const double a = (argb >> 24) / 255.0;
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const double top = (argb >> shift) & 0xff, below = (under >> shift) & 0xff;
        out |= static_cast<std::uint32_t>(std::lround(top * a + below * (1 - a))) << shift;
    }
    return out;
}

// Pixels of the box that are not the board.
int inkIn(const e2e::Image& image, int left, int top, int right, int bottom)
{
    int ink = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            ink += e2e::nearColour(image.rgbAt(x, y), board) ? 0 : 1;
    return ink;
}

// The x of the first column of the box holding at least `length` black
// pixels (the input's caret; its text is dark grey, not black).
std::optional<int> blackColumn(const e2e::Image& image, int left, int top, int right, int bottom, int length)
{
    for (int x = left; x < right; ++x) {
        int black = 0;
        for (int y = top; y < bottom; ++y)
            black += e2e::nearColour(image.rgbAt(x, y), 0x000000, 8) ? 1 : 0;
        if (black >= length)
            return x;
    }
    return std::nullopt;
}

// The library's screen with its GUI, and a folder for xdotool, once per test
// program.
struct Screen {
    static bool start()
    {
        if (e2e::findProgram("xdotool").empty() || !library.start("lobby gui test", true))
            return false;
        tools = e2e::makeTempDirectory("lobby-gui-xdotool");
        return true;
    }
    static void stop()
    {
        if (!library.running())
            return;
        library.stop();
        std::filesystem::remove_all(tools);
    }

    // Starts xdotool and, while it runs, keeps drawing frames and taking
    // the window's events as the game's loop does (unless `framesMeanwhile`
    // is false: then its events wait for the next frame together); then
    // draws until `done` holds or a few seconds pass.
    static bool xdo(const std::vector<std::string>& arguments, const std::function<void()>& frame,
                    const std::function<bool()>& done = [] { return true; }, bool framesMeanwhile = true)
    {
        e2e::ChildProcess p(e2e::findProgram("xdotool"), arguments,
                            {tools, {{"DISPLAY", library.display()}}, {}, tools});
        const auto deadline = Clock::now() + 10s;
        while (framesMeanwhile && p.running() && Clock::now() < deadline) {
            CL_System::keep_alive();
            frame();
        }
        const bool ok = p.waitForExit(10s) == 0;
        EXPECT_TRUE(ok) << "xdotool " << arguments.front();
        return until(done, frame) && ok;
    }
    static bool until(const std::function<bool()>& done, const std::function<void()>& frame,
                      std::chrono::milliseconds limit = 5s)
    {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            CL_System::keep_alive();
            frame();
            if (done())
                return true;
        }
        return false;
    }
    static e2e::Image shot() { return library.shot(); }

    static inline e2e::LibraryScreen library;
    static inline std::filesystem::path tools;
};

class ScreenEnvironment : public ::testing::Environment {
public:
    void SetUp() override { Screen::start(); }
    void TearDown() override { Screen::stop(); }
};
::testing::Environment* const screenEnvironment = ::testing::AddGlobalTestEnvironment(new ScreenEnvironment);

// The lobby's GUI alone, input enabled, drawn over the board.
class LobbyGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Screen::library.running())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        gui = std::make_unique<lobby::LibraryLobbyGui>(Screen::library.archive());
        gui->onRowClicked = [this](const std::string& address) { clicked.push_back(address); };
        gui->onReturn = [this] { ++returns; };
        gui->enableInput();
        frame();
        ASSERT_TRUE(xdo({"mousemove", "500", "100"}));
    }
    void TearDown() override { gui.reset(); }

    void frame()
    {
        CL_Display::clear(lobby::colourOf(0xff000000 | board));
        gui->draw();
        CL_Display::flip();
        CL_Display::flush();
    }
    e2e::Image shot()
    {
        frame();
        return Screen::shot();
    }
    bool xdo(const std::vector<std::string>& arguments, const std::function<bool()>& done = [] { return true; })
    {
        return Screen::xdo(arguments, [this] { frame(); }, done);
    }
    bool until(const std::function<bool()>& done) { return Screen::until(done, [this] { frame(); }); }
    // The first screenshot for which `ok` holds, within a few seconds.
    std::optional<e2e::Image> screenUntil(const std::function<bool(const e2e::Image&)>& ok)
    {
        std::optional<e2e::Image> found;
        until([&] {
            e2e::Image image = Screen::shot();
            if (ok(image))
                found = std::move(image);
            return found.has_value();
        });
        return found;
    }
    bool clickAt(int x, int y, const std::function<bool()>& done = [] { return true; })
    {
        return xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}, done);
    }
    void addRows(int count)
    {
        for (int i = 0; i < count; ++i)
            gui->addRow(serverRow(i));
        frame();
    }
    lobby::cTreeViewStyle& listStyle() { return *dynamic_cast<lobby::cTreeViewStyle*>(gui->list()->get_style()); }
    int clientWidth() { return gui->list()->get_client_area()->get_width(); }
    CL_ScrollBar& bar() { return *listStyle().scrollBar(); }

    std::unique_ptr<lobby::LibraryLobbyGui> gui;
    std::vector<std::string> clicked;
    int returns = 0;
};

TEST_F(LobbyGui, TheListRowsAndInputHaveTheLobbysStylesTheRestSilvers)
{
    addRows(1);
    EXPECT_NE(dynamic_cast<lobby::cTreeViewStyle*>(gui->list()->get_style()), nullptr);
    CL_TreeItem* row = dynamic_cast<CL_TreeItem*>(gui->list()->get_client_area()->get_children().front());
    ASSERT_NE(row, nullptr);
    EXPECT_NE(dynamic_cast<lobby::cTreeItemStyle*>(row->get_style()), nullptr);
    EXPECT_NE(dynamic_cast<lobby::cInputBoxStyle*>(gui->input()->get_style()), nullptr);
    EXPECT_NE(dynamic_cast<CL_ScrollBar_Silver*>(bar().get_style()), nullptr);
    CL_Button button(CL_Rect(0, 0, 80, 20), "button", gui->manager());
    EXPECT_NE(dynamic_cast<CL_Button_Silver*>(button.get_style()), nullptr);
}

TEST_F(LobbyGui, TheScrollBarShowsWhileTheRowsOverflowAndNarrowsTheList)
{
    // The bar's strip at the list's right edge.
    const auto barInk = [](const e2e::Image& image) { return inkIn(image, listRight - 19, 171, listRight - 3, 463); };
    addRows(10);
    EXPECT_FALSE(bar().is_visible());
    EXPECT_EQ(clientWidth(), listWidth - 2);
    EXPECT_EQ(barInk(shot()), 0);

    gui->clearRows();
    addRows(30);
    EXPECT_TRUE(bar().is_visible());
    EXPECT_EQ(clientWidth(), listWidth - 2 - 19);
    EXPECT_EQ(bar().get_value(), 0);
    EXPECT_GT(bar().get_max_value(), 0);
    EXPECT_GT(barInk(shot()), 500);
    // The rows end where the bar begins.
    EXPECT_EQ(gui->list()->get_client_area()->get_children().front()->get_width(), listWidth - 2 - 19);

    gui->clearRows();
    frame();
    EXPECT_FALSE(bar().is_visible());
    EXPECT_EQ(clientWidth(), listWidth - 2);
    EXPECT_EQ(barInk(shot()), 0);
}

TEST_F(LobbyGui, TheWheelScrollsBy16WithinTheBarsRangeAndSelectsNoRow)
{
    addRows(30);
    const std::string x = std::to_string(clientLeft + 300), y = std::to_string(rowY(5));
    ASSERT_TRUE(xdo({"mousemove", x, y}));
    // Values from the top, or (fromMax) below the bar's maximum.
    struct Step {
        const char* button;
        int repeat;
        int value;
        bool fromMax;
    } steps[] = {{"5", 1, 16, false}, {"5", 1, 32, false}, {"4", 1, 16, false},
                 {"4", 3, 0, false},  {"5", 20, 0, true},  {"4", 1, 16, true}};
    for (const Step& step : steps) {
        const int expected = step.fromMax ? bar().get_max_value() - step.value : step.value;
        EXPECT_TRUE(xdo({"click", "--repeat", std::to_string(step.repeat), "--delay", "20", step.button},
                        [&] { return bar().get_value() == expected; }))
            << "button " << step.button << " x" << step.repeat << ": value " << bar().get_value() << ", expected "
            << expected;
    }
    EXPECT_EQ(clicked, std::vector<std::string>{}); // the wheel selects no row
    // Nor do the right and middle buttons: of three presses, only the left one.
    int presses = 0;
    CL_Slot counting = Screen::library.window().get_ic()->get_mouse().sig_key_down().connect_functor(
        [&](const CL_InputEvent&) { ++presses; });
    xdo({"click", "3", "click", "2", "click", "1"}, [&] { return presses == 3; });
    EXPECT_EQ(presses, 3);
    EXPECT_EQ(clicked.size(), 1u);
    // A row added scrolls the list back to its top.
    gui->addRow(serverRow(30));
    EXPECT_EQ(bar().get_value(), 0);
}

TEST_F(LobbyGui, RowsScrolledOutAreNeitherDrawnOutsideTheListNorClickable)
{
    // Above the list the lobby writes its titles; below it lie its buttons.
    const auto inkAbove = [](const e2e::Image& image) { return inkIn(image, 96, 120, listRight, clientTop); };
    const auto inkBelow = [](const e2e::Image& image) { return inkIn(image, 96, 466, listRight, 527); };
    addRows(30);
    EXPECT_GT(inkIn(shot(), 96, clientTop, listRight, 466), 0);
    ASSERT_TRUE(xdo({"mousemove", std::to_string(clientLeft + 300), std::to_string(rowY(5)), "click", "5"},
                    [&] { return bar().get_value() == 16; }));
    // Row 0 lies above the list now, row 20 half below it.
    e2e::Image image = shot();
    EXPECT_EQ(inkAbove(image), 0);
    EXPECT_EQ(inkBelow(image), 0);
    clickAt(clientLeft + 30, clientTop - 8);
    clickAt(clientLeft + 30, clientTop + 2, [&] { return !clicked.empty(); });
    EXPECT_EQ(clicked, std::vector<std::string>{serverRow(1)[lobby::ip]});
    // Dragged to between rows: row 1 half above the list.
    bar().set_value(24);
    EXPECT_EQ(inkAbove(shot()), 0);
}

TEST_F(LobbyGui, EveryClickOnARowIsReportedTheSelectedOneAndAFastDoubleClickToo)
{
    addRows(5);
    const std::string ip2 = serverRow(2)[lobby::ip], ip3 = serverRow(3)[lobby::ip];
    clickAt(clientLeft + 50, rowY(2), [&] { return clicked.size() == 1; });
    clickAt(clientLeft + 60, rowY(2), [&] { return clicked.size() == 2; });
    EXPECT_EQ(clicked, (std::vector<std::string>{ip2, ip2}));
    // X gives a double click as two presses a few milliseconds apart.
    xdo({"mousemove", std::to_string(clientLeft + 50), std::to_string(rowY(3)), "click", "--repeat", "2", "--delay",
         "30", "1"},
        [&] { return clicked.size() == 4; });
    EXPECT_EQ(clicked, (std::vector<std::string>{ip2, ip2, ip3, ip3}));
}

TEST_F(LobbyGui, RowsOfAnEarlierListAreFreedWhenTheListIsCleared)
{
    const auto liveRows = [&] { return gui->list()->get_client_area()->get_children().size(); };
    // A row clicked and still under the pointer when its list goes.
    addRows(4);
    clickAt(clientLeft + 50, rowY(2), [&] { return clicked.size() == 1; });
    ASSERT_EQ(clicked.size(), 1u);
    for (int refresh = 0; refresh < 20; ++refresh) {
        gui->clearRows();
        EXPECT_EQ(liveRows(), 0u) << "refresh " << refresh;
        addRows(static_cast<int>(lobby::maxRows));
        EXPECT_EQ(liveRows(), lobby::maxRows) << "refresh " << refresh;
    }
    // The rows in the freed rows' place take the pointer and the clicks.
    clickAt(clientLeft + 60, rowY(3), [&] { return clicked.size() == 2; });
    ASSERT_EQ(clicked.size(), 2u);
    EXPECT_EQ(clicked.back(), serverRow(3)[lobby::ip]);
    gui->setPing(lobby::maxRows - 1, "42");
    EXPECT_EQ(liveRows(), lobby::maxRows);
}

TEST_F(LobbyGui, AHoveredSelectedRowShowsTheSelectedFillOverTheHoveredOne)
{
    addRows(5);
    const std::uint32_t hovered = over(lobby::guicolour::hoveredRow, board);
    const std::uint32_t selectedOverHovered = over(lobby::guicolour::selectedRow, hovered);
    const std::uint32_t selected = over(lobby::guicolour::selectedRow, board);
    clickAt(fillX, rowY(1), [&] { return clicked.size() == 1; });
    // Within 1: the two orders of the fills differ by 2 or 3 in each channel.
    const auto both = screenUntil([&](const e2e::Image& image) {
        return e2e::nearColour(image.rgbAt(fillX, rowY(1)), selectedOverHovered, 1);
    });
    ASSERT_TRUE(both) << std::hex << "row 1 shows 0x" << Screen::shot().rgbAt(fillX, rowY(1)) << ", expected 0x"
                      << selectedOverHovered;
    EXPECT_TRUE(e2e::nearColour(both->rgbAt(fillX, rowY(2)), board));

    xdo({"mousemove", std::to_string(fillX), std::to_string(rowY(2))});
    const auto apart = screenUntil([&](const e2e::Image& image) {
        return e2e::nearColour(image.rgbAt(fillX, rowY(1)), selected, 1) && e2e::nearColour(image.rgbAt(fillX, rowY(2)), hovered, 1);
    });
    EXPECT_TRUE(apart) << std::hex << "rows 1 and 2 show 0x" << Screen::shot().rgbAt(fillX, rowY(1)) << " and 0x"
                       << Screen::shot().rgbAt(fillX, rowY(2));
}

// The chat input: its line and its text's band.
constexpr int inputLeft = 96, inputTop = 715, inputBottom = 737, inputRight = 905;

TEST_F(LobbyGui, TheInputTakesTypingAndReturn)
{
    clickAt(500, 726);
    xdo({"type", "--delay", "20", "hello"}, [&] { return gui->inputText() == "hello"; });
    xdo({"key", "Return"}, [&] { return returns == 1; });
    EXPECT_EQ(gui->inputText(), "hello");
    EXPECT_EQ(returns, 1);
}

TEST_F(LobbyGui, ALongInputKeepsTheCaretInView)
{
    gui->input()->set_text(std::string(150, 'm'));
    clickAt(500, 726);
    xdo({"key", "End", "type", "xy"}, [&] { return gui->inputText().size() == 152; });
    const auto image = screenUntil([&](const e2e::Image& image) {
        return blackColumn(image, inputLeft, inputTop, 1024, inputBottom, 10).has_value();
    });
    ASSERT_TRUE(image) << "no caret";
    const int caret = *blackColumn(*image, inputLeft, inputTop, 1024, inputBottom, 10);
    EXPECT_GT(caret, inputRight - 40);
    EXPECT_LE(caret, inputRight);
    EXPECT_EQ(inkIn(*image, inputRight + 1, inputTop, 1024, inputBottom), 0);
    EXPECT_GT(inkIn(*image, caret - 20, inputTop, caret - 1, inputBottom), 0); // the last characters typed
}

TEST_F(LobbyGui, PasswordModeShowsAStarPerCharacterAndTheCaretAfterThem)
{
    // The text's band with the caret found in it, once the caret shows.
    const auto band = [&] {
        std::optional<e2e::Image> image = screenUntil([&](const e2e::Image& i) {
            return blackColumn(i, inputLeft, inputTop, inputRight, inputBottom, 10).has_value();
        });
        EXPECT_TRUE(image) << "no caret";
        return image ? std::optional<std::pair<e2e::Image, int>>(
                           {*image, *blackColumn(*image, inputLeft, inputTop, inputRight, inputBottom, 10)})
                     : std::nullopt;
    };
    const auto sameText = [](const e2e::Image& a, const e2e::Image& b) {
        for (int y = inputTop; y < inputBottom; ++y)
            for (int x = inputLeft; x < inputRight; ++x) {
                const std::uint32_t pa = a.rgbAt(x, y), pb = b.rgbAt(x, y);
                const bool caret = e2e::nearColour(pa, 0x000000, 8) || e2e::nearColour(pb, 0x000000, 8);
                if (!caret && !e2e::nearColour(pa, pb))
                    return false;
            }
        return true;
    };
    gui->input()->set_password_mode(true);
    clickAt(500, 726);
    xdo({"type", "--delay", "20", "abc"}, [&] { return gui->inputText() == "abc"; });
    const auto secret = band();
    ASSERT_TRUE(secret);

    gui->input()->set_password_mode(false);
    xdo({"key", "--delay", "20", "BackSpace", "BackSpace", "BackSpace", "type", "***"},
        [&] { return gui->inputText() == "***"; });
    const auto stars = band();
    ASSERT_TRUE(stars);
    EXPECT_TRUE(sameText(secret->first, stars->first));
    EXPECT_EQ(secret->second, stars->second);

    xdo({"key", "--delay", "20", "BackSpace", "BackSpace", "BackSpace", "type", "abc"},
        [&] { return gui->inputText() == "abc"; });
    const auto plain = band();
    ASSERT_TRUE(plain);
    EXPECT_FALSE(sameText(secret->first, plain->first)); // the stars are not the letters
}

// The lobby scene over the library's GUI, in real time.
class LobbyOnScreen : public demotest::DemoFixture {
protected:

    void SetUp() override
    {
        if (!Screen::library.running())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        DemoFixture::SetUp();
        sceneManager.addScene(sceneid::login, new fakes::ProbeScene);
        login.lobbySettings.broadcast = "127.255.255.255";
        lobby::LobbyTimings timings;
        timings.discoveryCycles = 1;
        timings.discoveryListenMs = 20;
        lobby_ = new cSceneLobby(
            login, game,
            [this] {
                auto made = std::make_unique<lobby::LibraryLobbyGui>(Screen::library.archive());
                gui = made.get();
                return made;
            },
            timings);
        sceneManager.addScene(sceneid::lobby, lobby_);
    }
    void TearDown() override
    {
        if (!Screen::library.running())
            return;
        sceneManager.deleteAll();
        DemoFixture::TearDown();
    }
    void frame()
    {
        CL_Display::clear(lobby::colourOf(0xff000000 | board));
        if (cScene* current = sceneManager.getCurrent())
            current->frame();
        CL_Display::flip();
        CL_Display::flush();
    }
    bool until(const std::function<bool()>& done) { return Screen::until(done, [this] { frame(); }, 5s); }
    bool xdo(const std::vector<std::string>& arguments, const std::function<bool()>& done,
             bool framesMeanwhile = true)
    {
        return Screen::xdo(arguments, [this] { frame(); }, done, framesMeanwhile);
    }
    // Opens the lobby, lets it come to rest and its first refresh end, and
    // lists `rows` rows.
    void open(int rows)
    {
        sceneManager.setBackground(sceneid::login);
        sceneManager.setCurrent(sceneid::lobby);
        lobby_->load(true);
        ASSERT_TRUE(until([&] { return !lobby_->slidingIn && !lobby_->shared().refreshRunning; }));
        {
            std::lock_guard lock(lobby_->shared().listMutex);
            for (int i = 0; i < rows; ++i)
                lobby_->shared().listUpdates.push_back({lobby::ListUpdate::Kind::addRow, serverRow(i), 0, ""});
        }
        frame();
        ASSERT_TRUE(gui->manager()->is_input_enabled());
    }

    // Real time: the lobby's update thread times its discovery with the clock.
    base::ScopedClock steadyScope{base::steadyClock()};
    fakes::FakeGraphics graphicsFake;
    fakes::RecordingSounds soundsFake;
    fakes::FakeKeyboard keyboardFake;
    ScopedGraphics graphicsScope{graphicsFake};
    ScopedSoundSink soundScope{soundsFake};
    keys::ScopedKeyboard keyboardScope{keyboardFake};
    cServer embedded{ServerRole::Embedded};
    cSceneLogin login{game, embedded, demo};
    cSceneLobby* lobby_ = nullptr;
    lobby::LibraryLobbyGui* gui = nullptr;
};

TEST_F(LobbyOnScreen, AFastDoubleClickOnARowJoinsItAndTheGuiTakesNoMoreInput)
{
    // With frames drawn between the clicks, as the game draws them, and with
    // both clicks taken in one frame (a slow frame).
    for (const bool framesMeanwhile : {true, false}) {
        SCOPED_TRACE(framesMeanwhile ? "frames between the clicks" : "both clicks in one frame");
        open(4);
        const std::string ip2 = serverRow(2)[lobby::ip];
        xdo({"mousemove", std::to_string(clientLeft + 50), std::to_string(rowY(2)), "click", "--repeat", "2",
             "--delay", "30", "1"},
            [&] { return lobby_->closing; }, framesMeanwhile);
        EXPECT_TRUE(lobby_->closing);
        EXPECT_EQ(lobby_->chosenAddress, ip2);
        EXPECT_FALSE(gui->manager()->is_input_enabled());
        // Half way up (the login scene then connects, which needs the program).
        EXPECT_TRUE(until([&] { return lobby_->slideOffset < -384; }));
        EXPECT_FALSE(gui->manager()->is_input_enabled());
        lobby_->deinit();
        lobby_->doubleClickTimer = 0;
        {
            std::lock_guard lock(lobby_->shared().listMutex);
            lobby_->shared().listUpdates.push_back({lobby::ListUpdate::Kind::clear, {}, 0, ""});
        }
        // The pointer off the rows for the next round, with no frame drawn:
        // after deinit() the scene is drawn no more (its slide would end
        // there and hand over to the login scene, which needs the program).
        Screen::xdo({"mousemove", "500", "100"}, [] {});
    }
}

TEST_F(LobbyOnScreen, AfterEscTheGuiTakesNoInput)
{
    open(2);
    lobby_->onKeyDown({CL_KEY_ESCAPE, "", 0, 0});
    frame();
    EXPECT_FALSE(gui->manager()->is_input_enabled());
    EXPECT_TRUE(until([&] { return sceneManager.getCurrent() != lobby_; }));
    EXPECT_FALSE(gui->manager()->is_input_enabled());
    // Typing in the lobby's place reaches the input no more, though the
    // window takes every key.
    int keys = 0;
    CL_Slot counting = Screen::library.window().get_ic()->get_keyboard().sig_key_down().connect_functor(
        [&](const CL_InputEvent&) { ++keys; });
    xdo({"mousemove", "500", "726", "click", "1", "type", "--delay", "20", "abc"}, [&] { return keys == 3; });
    EXPECT_EQ(keys, 3);
    EXPECT_EQ(gui->inputText(), "");
}

} // namespace
