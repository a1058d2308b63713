// The replay browser: its list, scrolling, selection, playing, deleting and
// joining, and its slide, over recording graphics and a manual clock.
#include <ClanLib/display.h>

#include <algorithm>
#include <filesystem>

#include "client/app/command_line.h"
#include "client/globals.h"
#include "client/login/scene_login.h"
#include "client/replays/replay_list.h"
#include "client/replays/scene_replays.h"
#include "tests/client/client_fakes.h"
#include "tests/client/replays/client_demo_support.h"

namespace {

using namespace demotest;
namespace fs = std::filesystem;

// Each test starts with the replay browser current over the login background. Probe scenes stand
// in for the login and game ids, so a hand-over shows only in which scene is current. The real
// cSceneLogin member is handed to the browser, which keeps its selection and scroll there between
// visits.
class Browser : public DemoFixture {
protected:
    void SetUp() override
    {
        DemoFixture::SetUp();
        // The probes take the login and game ids, so `sceneManager.getScene(sceneid::game)` can be
        // compared after a slide-out without running a real game view.
        for (int id : {sceneid::login, sceneid::game})
            sceneManager.addScene(id, new fakes::ProbeScene);
        browser = new cSceneReplays(login, game, demo);
        sceneManager.addScene(sceneid::replays, browser);
        sceneManager.setBackground(sceneid::login);
        sceneManager.setCurrent(sceneid::replays);
    }
    void TearDown() override
    {
        // The scenes handed to the manager, the browser among them, are removed here, before the
        // base fixture tears down what the browser was built on.
        sceneManager.deleteAll();
        DemoFixture::TearDown();
    }
    // n replay files "f00.fcd" .. in list order, then a visit.
    void files(int n)
    {
        // Zero-padded names (f00, f01 … f19) sort in index order, so file i sits at list index i
        // and f05 is `files[5]`.
        for (int i = 0; i < n; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%02d.fcd", i);
            write(name, replayOf({marker(0, name)}));
        }
        // Runs even for `files(0)`, so a test can work on an empty list.
        open();
    }
    // A visit and its first frame.
    void open()
    {
        // A visit begins with `load(true)` and one frame; the slide-in test counts that first
        // frame as 1 ms.
        browser->load(true);
        browser->frame();
        // Drops what the first frame drew, so each check sees only the draws of later frames.
        graphicsFake.clear();
    }
    void move(int x, int y) { browser->onMouseMove({0, "", x, y}); }
    void press(int button, int x, int y)
    {
        // The pointer moves to the spot before the press, as a real pointer's would, so the
        // browser's hover state matches the press when it is handled.
        move(x, y);
        browser->onMouseDown({button, "", x, y});
    }
    // Hover row 1 is ..up.., and file rows start at hover row 2, each 25 px from y 205. So file
    // row r is pressed 5 px into its band (row 1 at y 210, row 3 at 260), and the file hit is
    // `files[scroll + r - 1]`.
    void clickRow(int row) { press(0, 300, 205 + 25 * (row - 1) + 5); } // rows from 1
    void frames(int count, std::uint64_t ms)
    {
        for (int i = 0; i < count; ++i) {
            // The clock moves before each frame, so every frame sees `ms` of elapsed time.
            clock.advance(ms);
            browser->frame();
        }
    }
    void slideIn()
    {
        // Capped at 5000 one-millisecond frames, so a slide that never ends fails the test instead
        // of hanging it.
        for (int i = 0; i < 5000 && browser->slidingIn; ++i)
            frames(1, 1);
    }
    // Frames until the slide-out hands over (at most 5 s).
    void slideOut()
    {
        // Ends when the browser is no longer current, that is when the slide-out has handed over
        // to another scene.
        for (int i = 0; i < 5000 && sceneManager.getCurrent() == browser; ++i) {
            clock.advance(1);
            browser->frame();
        }
    }
    // Text drawn with font 2, the browser's text; null when that text was not drawn.
    const fakes::FakeFont::Drawn* drawn(const std::string& text) { return graphicsFake.fonts[2].find(text); }

    // Members are built in declaration order: the fakes exist before the scopes that install them,
    // and the scopes exist before the server and login scene are built.
    fakes::FakeGraphics graphicsFake;
    fakes::RecordingSounds soundsFake;
    fakes::FakeKeyboard keyboardFake;
    ScopedGraphics graphicsScope{graphicsFake};
    ScopedSoundSink soundScope{soundsFake};
    keys::ScopedKeyboard keyboardScope{keyboardFake};
    cServer embedded{ServerRole::Embedded};
    cSceneLogin login{game, embedded, demo};
    cSceneReplays* browser = nullptr;
};

TEST(ReplayList, OnlyRegularFilesEndingInFcdAreListedSortedWithoutCase)
{
    // A directory per process; clearing it first removes anything left by an earlier run with the
    // same pid.
    const fs::path dir = fs::temp_directory_path() / ("floeclash-list-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // A directory named d.fcd must stay out of the list despite its suffix.
    fs::create_directories(dir / "d.fcd");
    for (const char* name : {"Game.fcd", "old.FCD", ".fcd", "notes.txt", "Game.fcd.bak", "x.fcd.fcd", "Z.fcd",
                             "b.fcd", "a.fcd", "A.fcd"})
        replay_test::writeFile(dir / name, {1});
    // Three links: one to a directory, one to nothing and one to a regular file. Only the last,
    // link.fcd, is listed.
    fs::create_directory_symlink(dir / "d.fcd", dir / "dirlink.fcd");
    fs::create_symlink(dir / "none", dir / "dangling.fcd");
    fs::create_symlink(dir / "Game.fcd", dir / "link.fcd");
    // Only names ending in .fcd in any case are listed, so x.fcd.fcd, Game.fcd.bak and notes.txt
    // stay out. The order ignores case: .fcd comes first, A.fcd precedes a.fcd, and old.FCD falls
    // between link.fcd and Z.fcd.
    EXPECT_EQ(listReplayFiles(dir.string()), (std::vector<std::string>{".fcd", "A.fcd", "a.fcd", "b.fcd", "Game.fcd",
                                                                        "link.fcd", "old.FCD", "Z.fcd"}));
    fs::remove_all(dir);

    // Row text drops the suffix whatever its case. A name that is only the suffix is shown whole
    // rather than as an empty row.
    EXPECT_EQ(replayRowText("Game.fcd"), "Game");
    EXPECT_EQ(replayRowText("old.FCD"), "old");
    EXPECT_EQ(replayRowText(".fcd"), ".fcd");
}

TEST_F(Browser, RowsUnderThePointer)
{
    files(0);
    // Hover row 1 (..up..) runs down to y 204. Rows 2 to 17 are 25 px file rows from y 205, so row
    // 17 covers 580 to 604. Row 18 (..down..) covers 605 to 629, and y 630 or below gives 0, no
    // row.
    const std::pair<int, int> cases[] = {{180, 1}, {204, 1}, {205, 2}, {604, 17}, {605, 18}, {629, 18}, {630, 0}};
    for (const auto& [y, row] : cases) {
        move(300, y);
        EXPECT_EQ(browser->hoverRow, row) << y;
    }
}

TEST_F(Browser, ScrollingStaysWithinTheList)
{
    files(20);
    // At scroll 0, ..up.. leaves the scroll at 0.
    for (int i = 0; i < 5; ++i)
        press(0, 300, 190); // ..down.. is row 18 at y 605..629; 190 is ..up..
    EXPECT_EQ(browser->scroll, 0);
    for (int i = 0; i < 5; ++i)
        press(0, 300, 610);
    // Twenty files in 16 rows allow a scroll of 0 to 4, so five ..down.. presses stop at 20 - 16 =
    // 4.
    EXPECT_EQ(browser->scroll, 4);
    browser->scroll = 0;
    // Button 4 (wheel down) moves 3 rows, from 0 to 3 and then to 4 at the end. Button 3 moves
    // back 3 rows, from 4 to 1 and then to 0.
    press(4, 300, 300);
    EXPECT_EQ(browser->scroll, 3);
    press(4, 300, 300);
    EXPECT_EQ(browser->scroll, 4);
    press(3, 300, 300);
    EXPECT_EQ(browser->scroll, 1);
    press(3, 300, 300);
    EXPECT_EQ(browser->scroll, 0);
    // At x 50 the pointer is left of the list, so the wheel does nothing.
    press(4, 50, 300); // outside the list
    EXPECT_EQ(browser->scroll, 0);
}

TEST_F(Browser, AFewFilesDoNotScroll)
{
    // Five files fit in the 16 rows, so neither ..down.. nor the wheel scrolls.
    files(5);
    press(0, 300, 610);
    press(4, 300, 300);
    EXPECT_EQ(browser->scroll, 0);
}

TEST_F(Browser, ASecondClickWithinTwoSecondsPlays)
{
    files(3);
    // A second click on the same row within 2000 ms plays it: 1999 ms still plays, 2001 ms only
    // selects.
    clickRow(2);
    frames(1, 1999);
    clickRow(2);
    EXPECT_TRUE(browser->closing);
    // Playing stores the file's name on the login scene, where the next visit finds it.
    EXPECT_EQ(login.replaySelection, "f01.fcd");

    // Cleared by hand so the rest of the test can go on with the same browser.
    browser->closing = false;
    clickRow(3);
    frames(1, 2001);
    clickRow(3);
    EXPECT_FALSE(browser->closing);
    EXPECT_EQ(browser->selected, 2);
    // A click on another row in between restarts the double click, so the click on row 3 after it
    // only selects.
    clickRow(1); // another row in between only selects
    clickRow(3);
    EXPECT_FALSE(browser->closing);
}

TEST_F(Browser, PlayingSlidesOutIntoTheGameViewPlayingTheFile)
{
    files(3);
    // State left behind by an earlier game. The hand-over must reset it, yet keep the replay
    // speed.
    game.myId = 4;
    game.gameOver = true;
    demo.speed = 3.0;
    login.overlayOpen = true;
    clickRow(2);
    // [Play] at (150, 670) plays the chosen row, here f01.
    press(0, 150, 670); // [Play]
    testing::internal::CaptureStdout();
    slideOut();
    const std::string log = testing::internal::GetCapturedStdout();
    // After the slide-out the game view is current with no background, and the demo plays the file
    // under replays/. The player id is back at 0, a game runs and is not over, and the overlay is
    // shut. The browser has dropped its input and initialised state.
    EXPECT_EQ(sceneManager.getCurrent(), sceneManager.getScene(sceneid::game));
    EXPECT_EQ(sceneManager.getBackground(), nullptr);
    EXPECT_TRUE(demo.playing());
    EXPECT_EQ(demo.playName(), "replays/f01.fcd");
    EXPECT_EQ(demo.speed, 3.0);
    EXPECT_EQ(game.myId, 0);
    EXPECT_TRUE(game.gameRunning);
    EXPECT_FALSE(game.gameOver);
    EXPECT_FALSE(login.overlayOpen);
    EXPECT_FALSE(browser->inputConnected || browser->initialised);
    EXPECT_NE(log.find("Playing demo from file: replays/f01.fcd"), std::string::npos);
}

TEST_F(Browser, EscDuringTheSlideOutReturnsToTheLoginScreen)
{
    files(3);
    slideIn();
    clickRow(1);
    press(0, 150, 670);
    // Ten 16 ms frames into the slide-out, Esc turns it back to the login scene, and no demo
    // starts.
    frames(10, 16);
    browser->onKeyDown({CL_KEY_ESCAPE, ""});
    slideOut();
    EXPECT_EQ(sceneManager.getCurrent(), sceneManager.getScene(sceneid::login));
    EXPECT_FALSE(demo.playing());
}

TEST_F(Browser, TheSlideInTakesItsTime)
{
    // The slide-in ends at 575 ms with 1 ms frames and at 561 ms with 16 ms frames (1 + 16 × 35 =
    // 561), with the offset at 0 in both cases.
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {{1, 575}, {16, 561}};
    for (const auto& [step, expected] : cases) {
        open();
        std::uint64_t elapsed = 1; // the first frame counts as 1 ms
        while (browser->slidingIn && elapsed < 5000) {
            frames(1, step);
            elapsed += step;
        }
        EXPECT_EQ(elapsed, expected) << step;
        EXPECT_EQ(browser->slideOffset, 0);
        // Ends the visit, so the next case's `open` starts a fresh slide-in.
        browser->deinit();
    }
}

TEST_F(Browser, DeletingTakesTwoClicksAndSelectsTheNextFile)
{
    files(20);
    login.replaySelection.clear();
    browser->scroll = 2;
    clickRow(3); // f04
    // [Delete] at (500, 670). The first press only arms it, and the next frame draws it in
    // 0xffff0a0a.
    press(0, 500, 670);
    EXPECT_TRUE(browser->deleteArmed);
    browser->frame();
    EXPECT_EQ(drawn("[Delete]")->colour, 0xffff0a0au);
    // A press anywhere else disarms it, so the next [Delete] press arms again instead of deleting.
    press(0, 300, 700); // elsewhere: disarmed
    EXPECT_FALSE(browser->deleteArmed);
    press(0, 500, 670);
    testing::internal::CaptureStdout();
    press(0, 500, 670);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("deleting file f04.fcd\n"), std::string::npos);
    EXPECT_FALSE(fs::exists("replays/f04.fcd"));
    EXPECT_EQ(browser->files.size(), 19u);
    // The selection stays at index 4, now f05, and the scroll stays at 2. Sound 7 plays once for
    // the deletion.
    EXPECT_EQ(browser->selected, 4);
    EXPECT_EQ(browser->files[4], "f05.fcd");
    EXPECT_EQ(browser->scroll, 2);
    EXPECT_EQ(std::count(soundsFake.played.begin(), soundsFake.played.end(), 7), 1);

    // Deleting the last of the 19 files (index 18, in view at scroll 3) leaves nothing chosen and
    // the scroll back at 0.
    browser->scroll = 3; // the list's end in view
    browser->selected = 18; // the last
    press(0, 500, 670);
    press(0, 500, 670);
    EXPECT_EQ(browser->selected, -1);
    EXPECT_EQ(browser->scroll, 0);
}

TEST_F(Browser, AFailedDeletionChangesNothing)
{
    files(3);
    clickRow(2);
    // Removed outside the browser, so the deletion fails: the browser prints "error deleting", and
    // the list, the selection and the sound are unchanged.
    fs::remove("replays/f01.fcd"); // gone behind the browser's back
    press(0, 500, 670);
    testing::internal::CaptureStdout();
    press(0, 500, 670);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("error deleting file f01.fcd\n"), std::string::npos);
    EXPECT_EQ(browser->files.size(), 3u);
    EXPECT_EQ(browser->selected, 1);
    EXPECT_EQ(std::count(soundsFake.played.begin(), soundsFake.played.end(), 7), 0);

    // An empty folder that took the file's place is not deleted either.
    fs::create_directory("replays/f01.fcd");
    // An empty directory now stands in the file's place, and it is not deleted either.
    press(0, 500, 670);
    press(0, 500, 670);
    EXPECT_TRUE(fs::is_directory("replays/f01.fcd"));
}

TEST_F(Browser, DeletingALinkKeepsWhatItPointsTo)
{
    write("target.fcd", replayOf({marker(0, "t")}));
    // A relative link target resolves inside replays/, so alink.fcd points at replays/target.fcd.
    fs::create_symlink("target.fcd", "replays/alink.fcd");
    open();
    clickRow(1);
    press(0, 500, 670);
    press(0, 500, 670);
    // Deletion removes the link itself and leaves its target in place.
    EXPECT_FALSE(fs::is_symlink("replays/alink.fcd"));
    EXPECT_TRUE(fs::exists("replays/target.fcd"));
}

TEST_F(Browser, CtrlClickJoinsTheSelectedAndTheClickedFile)
{
    files(3);
    keyboardFake.down.insert(CL_KEY_CONTROL);
    // With Control held but nothing chosen, the click only selects.
    clickRow(2); // nothing selected yet: only selects
    EXPECT_EQ(browser->selected, 1);
    EXPECT_EQ(browser->files.size(), 3u);
    // With f01 chosen, a Control click on f02 writes "f01 - Combined.fcd", named after the file
    // chosen first. The new file joins the list, and the clicked f02 becomes the chosen file.
    clickRow(3);
    EXPECT_TRUE(fs::exists("replays/f01 - Combined.fcd"));
    EXPECT_EQ(browser->files.size(), 4u);
    ASSERT_TRUE(browser->selected >= 0);
    EXPECT_EQ(browser->files[static_cast<std::size_t>(browser->selected)], "f02.fcd");
}

TEST_F(Browser, TheSelectedRowAndArmedDeleteShowInTheirColours)
{
    files(3);
    clickRow(2);
    // The pointer moves off the list so no row shows its hover colour.
    move(10, 10);
    browser->frame();
    // The title is 0xfff0c228, the chosen f01 is 0xff468246, the other rows and [Play] are
    // 0xffad6117, and ..down.. is grey, 0xff616161, with only 3 files to show.
    EXPECT_EQ(drawn("Replays")->colour, 0xfff0c228u);
    EXPECT_EQ(drawn("f01")->colour, 0xff468246u);
    EXPECT_EQ(drawn("f00")->colour, 0xffad6117u);
    EXPECT_EQ(drawn("..down..")->colour, 0xff616161u);
    EXPECT_EQ(drawn("[Play]")->colour, 0xffad6117u);
    const auto stretched = graphicsFake.callsNamed("stretch");
    ASSERT_EQ(stretched.size(), 7u);
    EXPECT_EQ(stretched[0].rect, (Rect{0, 768, 1044, -205}));
    // The selected row lies on a white bar (texture 48) round its letters,
    // its dark green drawn without the outline.
    EXPECT_EQ(stretched[4].id, 48);
    const auto* chosen = drawn("f01");
    EXPECT_LE(stretched[4].rect.left, chosen->x);
    EXPECT_LE(stretched[4].rect.top, chosen->y + 2);
    EXPECT_GE(stretched[4].rect.bottom, chosen->y + 20);
    EXPECT_TRUE(chosen->onPlate);
    // [Play] keeps its outline; only the chosen row drops it.
    EXPECT_FALSE(drawn("[Play]")->onPlate);
}

// At 0.4 of the font's size the list's other lines lie on white tags
// (texture 47) round their letters, drawn without the outline; the line under
// the pointer, in its light colour, keeps it.
TEST_F(Browser, TheListsLinesLieOnWhiteTagsWithoutTheOutline)
{
    files(30);
    press(4, 300, 300); // scrolled down: "..up.." and "..down.." both act
    for (const int hoveredRow : {-1, 1, 3, 18}) {
        // The pointer goes to no row (y 700, below the list), to ..up.. (188), to the second file
        // row (235) and to ..down.. (610).
        move(300, hoveredRow < 0 ? 700 : hoveredRow == 1 ? 188 : hoveredRow == 18 ? 205 + 25 * 16 + 5 : 235);
        graphicsFake.clear();
        // Cleared so only this frame's lines are counted.
        graphicsFake.fonts[2].drawn.clear();
        browser->frame();
        std::vector<Rect> tags;
        for (const auto& c : graphicsFake.callsNamed("stretch"))
            if (c.id == 47)
                tags.push_back(c.rect);
        // Eighteen tags, one per line: the 16 file rows plus ..up.. and ..down.., whichever of
        // them is hovered.
        EXPECT_EQ(tags.size(), 18u) << hoveredRow;
        int row = 0;
        for (const auto& d : graphicsFake.fonts[2].drawn) {
            // Only the list's lines are drawn at 0.4; the title and buttons, at other scales, are
            // skipped.
            if (d.scale != 0.4f)
                continue;
            ++row;
            graphicsFake.fonts[2].setScale(0.4f, 0.4f);
            // The width is measured at the same 0.4 scale the line was drawn at.
            const int width = graphicsFake.fonts[2].width(d.text);
            const bool onTag = std::any_of(tags.begin(), tags.end(), [&](const Rect& r) {
                // A tag must cover the line's full width and its letters from 6 to 22 px below its
                // y.
                return r.left <= d.x && r.right >= d.x + width && r.top <= d.y + 6 && r.bottom >= d.y + 22;
            });
            EXPECT_TRUE(onTag) << d.text;
            // Lines are counted in draw order from 1, matching the hover rows, so only the hovered
            // line keeps the outline.
            EXPECT_EQ(d.onPlate, row != hoveredRow) << d.text << " with row " << hoveredRow << " hovered";
        }
        EXPECT_EQ(row, 18) << hoveredRow;
    }
}

TEST_F(Browser, TheSelectionOfTheLastVisitIsRestored)
{
    // The login scene's saved name f02 and scroll 1 are applied on the visit: index 2 at scroll 1.
    login.replaySelection = "f02.fcd";
    login.replayScroll = 1;
    files(3);
    EXPECT_EQ(browser->selected, 2);
    EXPECT_EQ(browser->scroll, 1);
    // With a saved name that is not in the folder, a rescan leaves nothing chosen and the scroll
    // at 0.
    login.replaySelection = "f03.fcd";
    browser->scanReplays();
    EXPECT_EQ(browser->selected, -1);
    EXPECT_EQ(browser->scroll, 0);
}

// The file played in an earlier visit stays chosen by its name, highlighted
// and scrolled into view, whatever came or went round it; gone, nothing is
// chosen and [Play] and [Delete] do nothing.
TEST_F(Browser, TheChosenFileIsFoundByItsNameAfterARescan)
{
    struct Case {
        const char* name;
        std::vector<std::string> added, removed;
        int selected; // -1: none
        int scroll;
    };
    // The chosen file's new index decides the scroll. Still in view (6 at scroll 2), the scroll is
    // kept. Above the view (1), it becomes the first row (scroll 1). Below the view (21), it
    // becomes the last of 16 rows (21 - 15 = 6).
    const Case cases[] = {
        {"nothing changed", {}, {}, 5, 2},
        {"a file added above", {"e.fcd"}, {}, 6, 2},
        {"files added above past the rows", {"a00.fcd", "a01.fcd", "a02.fcd", "a03.fcd", "a04.fcd", "a05.fcd",
                                              "a06.fcd", "a07.fcd", "a08.fcd", "a09.fcd", "a10.fcd", "a11.fcd",
                                              "a12.fcd", "a13.fcd", "a14.fcd", "a15.fcd"},
         {}, 21, 6},
        {"files removed above", {}, {"f00.fcd", "f01.fcd", "f02.fcd", "f03.fcd"}, 1, 1},
        {"the chosen file removed", {"e.fcd"}, {"f05.fcd"}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("replays");
        fs::create_directory("replays");
        login.replaySelection.clear();
        files(20);
        // Two ..down.. presses give scroll 2, so row 4 is `files[5]`, f05, and [Play] saves its
        // name.
        press(0, 300, 610); // ..down.. twice
        press(0, 300, 610);
        clickRow(4); // f05
        press(0, 150, 670); // [Play]
        ASSERT_EQ(login.replaySelection, "f05.fcd");
        // Ends the visit before the folder changes, so `open` rescans it.
        browser->deinit();

        for (const std::string& name : c.added)
            write(name, replayOf({marker(0, name)}));
        for (const std::string& name : c.removed)
            fs::remove("replays/" + name);
        open();
        EXPECT_EQ(browser->selected, c.selected);
        EXPECT_EQ(browser->scroll, c.scroll);
        move(10, 10);
        browser->frame();
        const std::size_t fileCount = browser->files.size();
        if (c.selected == -1) {
            // With the file gone, [Play] is grey. No press prints anything, closes the browser or
            // removes a file.
            EXPECT_EQ(drawn("[Play]")->colour, 0xff616161u);
            testing::internal::CaptureStdout();
            press(0, 150, 670); // [Play]
            press(0, 500, 670); // [Delete] twice
            press(0, 500, 670);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
            EXPECT_FALSE(browser->closing);
            EXPECT_EQ(listReplayFiles("replays").size(), fileCount);
        } else {
            ASSERT_TRUE(browser->selected >= 0 && browser->selected < static_cast<int>(fileCount));
            EXPECT_EQ(browser->files[static_cast<std::size_t>(browser->selected)], "f05.fcd");
            ASSERT_NE(drawn("f05"), nullptr);
            EXPECT_EQ(drawn("f05")->colour, 0xff468246u);
            press(0, 150, 670); // [Play]
            EXPECT_TRUE(browser->closing);
            EXPECT_EQ(login.replaySelection, "f05.fcd");
        }
        browser->deinit();
    }
}

// After a join the file clicked last is chosen and the list stays where it
// is; the file chosen in an earlier visit is restored only on entering the
// browser, so [Delete] takes the file the player picked, never that one.
TEST_F(Browser, AfterAJoinTheClickedFileIsChosenInPlaceAndDeleteTakesIt)
{
    files(30);
    login.replaySelection = "f25.fcd"; // played in an earlier visit
    login.replayScroll = 12;
    browser->deinit();
    open();
    ASSERT_EQ(browser->selected, 25);
    // The restored f25 came with scroll 12. Three wheel-ups give 12 → 9 → 6 → 3.
    press(3, 300, 300); // wheel up three times: f03 .. f18 shown
    press(3, 300, 300);
    press(3, 300, 300);
    ASSERT_EQ(browser->scroll, 3);

    // `files[3 + 1]`, f04, becomes the chosen file.
    clickRow(2); // f04
    keyboardFake.down.insert(CL_KEY_CONTROL);
    // A Control click on `files[3 + 3]`, f06, joins f04 with it.
    clickRow(4); // f06
    keyboardFake.down.erase(CL_KEY_CONTROL);
    // "f04 - Combined.fcd" comes before f04: f06 moves one row down.
    ASSERT_TRUE(fs::exists("replays/f04 - Combined.fcd"));
    // The scroll stays at 3, and the clicked f06, now at index 7, is chosen rather than the
    // restored f25.
    EXPECT_EQ(browser->scroll, 3);
    ASSERT_TRUE(browser->selected >= 0);
    EXPECT_EQ(browser->files[static_cast<std::size_t>(browser->selected)], "f06.fcd");
    move(10, 10);
    browser->frame();
    ASSERT_NE(drawn("f06"), nullptr);
    EXPECT_EQ(drawn("f06")->colour, 0xff468246u);
    // A click on it now only chooses it: the join's click started no double click.
    clickRow(5);
    EXPECT_FALSE(browser->closing);

    press(0, 500, 670);
    testing::internal::CaptureStdout();
    press(0, 500, 670);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "deleting file f06.fcd\n");
    EXPECT_FALSE(fs::exists("replays/f06.fcd"));
    EXPECT_TRUE(fs::exists("replays/f25.fcd"));
    ASSERT_TRUE(browser->selected >= 0);
    // After the deletion f07 takes index 7 and is chosen, and the scroll stays at 3.
    EXPECT_EQ(browser->files[static_cast<std::size_t>(browser->selected)], "f07.fcd");
    EXPECT_EQ(browser->scroll, 3);
}

// A chosen file scrolled out of view is still marked, yet [Play] and
// [Delete] stay grey and do nothing until its row shows again.
TEST_F(Browser, PlayAndDeleteActOnlyWhileTheChosenRowIsInView)
{
    files(30);
    clickRow(2); // f01
    // Wheel down makes the scroll 3, so f01 at index 1 is out of view.
    press(4, 300, 300); // wheel down: f03 .. f18 shown
    move(10, 10);
    browser->frame();
    EXPECT_EQ(drawn("[Play]")->colour, 0xff616161u);
    EXPECT_EQ(drawn("[Delete]")->colour, 0xff616161u);
    testing::internal::CaptureStdout();
    press(0, 150, 670); // [Play]
    press(0, 500, 670); // [Delete] twice
    press(0, 500, 670);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(browser->closing);
    EXPECT_TRUE(fs::exists("replays/f01.fcd"));

    // Wheel up brings the scroll back to 0, putting f01 on the second row, so [Play] works again.
    press(3, 300, 300); // back up: f01 shows
    press(0, 150, 670);
    EXPECT_TRUE(browser->closing);
    EXPECT_EQ(login.replaySelection, "f01.fcd");
}

TEST(CommandLineReplay, ABareNameIsPlayedFromTheWorkingDirectory)
{
    // A name with no directory part gets "./" before it. A path with a directory, relative or
    // absolute, is kept as given, spaces included.
    EXPECT_EQ(commandLinePlayPath("A2.fcd"), "./A2.fcd");
    EXPECT_EQ(commandLinePlayPath("replays/A.fcd"), "replays/A.fcd");
    EXPECT_EQ(commandLinePlayPath("/tmp/x y.fcd"), "/tmp/x y.fcd");
}

} // namespace
