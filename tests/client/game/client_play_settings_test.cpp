// The settings the game view plays by: read from Floeclash.xml into the view,
// changed by its keys and written back, whatever the locale's decimal point.
#include "tests/client/game_view_fixture.h"

#include <ClanLib/display.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "client/client_config.h"

namespace {

using namespace gameview;
namespace fs = std::filesystem;

// Checks that the settings in Floeclash.xml reach the game view, and that keys change them before
// they are written back. Each test writes XML into a per-process temp directory and loads it with
// cClientConfig into a ClientSettings built from the fixture's fields and the view's game state.
// It then drives the scene with key presses, saves, and reads the file text back. The destructor
// resets the C locale before removing the directory, because the second test may leave the process
// in a decimal-comma locale.
class PlaySettings : public GameViewTest {
protected:
    PlaySettings()
    {
        // The process id keeps concurrent test processes apart, and remove_all first clears a
        // directory left by an earlier run that had the same id.
        dir = fs::temp_directory_path() / ("floeclash-play-settings-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "Floeclash.xml").string();
        game.myId = 0;
    }
    ~PlaySettings() override
    {
        std::setlocale(LC_ALL, "C");
        fs::remove_all(dir);
    }

    ClientSettings settings() { return {nick, server, lobbyMode, fullscreen, spectatorPassword, embedded, game}; }
    void load(const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
        // Stdout is captured so that the loader's printed lines stay out of the test output; the
        // captured text is dropped.
        testing::internal::CaptureStdout();
        cClientConfig(path).load(settings());
        testing::internal::GetCapturedStdout();
    }
    std::string saved()
    {
        cClientConfig(path).save(settings());
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void press(int id, std::string text = "") { scene.onKeyDown(InputEvent{id, std::move(text), 0, 0}); }
    // The menu (Alt) key is held across exactly one key press, so the view takes the letter as a
    // macro key. Releasing it afterwards keeps later presses plain.
    void pressWithAlt(const std::string& letter)
    {
        keys::keyPressed(CL_KEY_MENU);
        press(letter[0], letter);
        keys::keyReleased(CL_KEY_MENU);
    }

    fs::path dir;
    std::string path;
    std::string nick = "Player";
    std::string server;
    int lobbyMode = 0;
    bool fullscreen = false;
    std::string spectatorPassword = defaultSpectatorPassword;
};

TEST_F(PlaySettings, TheFileSetsWhatTheViewPlaysBy)
{
    game.mouseMode = 1;
    load("<client sensitivity=\"5\" mousemode=\"3\" shownames=\"1\" demomode=\"1\"/>"
         "<macro key=\"a\" text=\"x\"/><macro key=\"A\" text=\"y\"/><macro key=\"b\"/>");
    EXPECT_EQ(game.sensitivity, 5.0f); // no range
    EXPECT_EQ(game.mouseMode, 1);      // 3 is no mode

    // Mode 1 counts a move to the right against the paddle.
    sceneManager.setCurrent(sceneid::game);
    scene.load(true);
    scene.lastSteerSendTime = clock.nowMs();
    mouse.move(40, 0);
    deliverPointer();
    EXPECT_EQ(scene.steerAccumulator, -40);

    // Names at the paddles.
    player(0, 1).name = "Named";
    graphics.clear();
    scene.frame();
    bool named = false;
    for (const auto& d : graphics.fonts[2].drawn)
        named = named || d.text == "Named";
    EXPECT_TRUE(named);

    // Every game recorded: the game over ends the recording.
    deliver(msg::GameOver{1, 0});
    EXPECT_EQ(demo.calls, std::vector<std::string>{"stop complete"});

    // The later macro of a letter wins; one without text is none.
    pressWithAlt("a");
    pressWithAlt("b");
    // Only one SendChat goes out, carrying 'y' from the capital-A macro, which replaced the
    // lower-case one. The text-less "b" macro sends nothing.
    EXPECT_EQ(link.sentOf(msg::Kind::SendChat), (std::vector<net::Bytes>{{1, 'y'}}));
    EXPECT_NE(saved().find("<macro key=\"a\" text=\"x\"/><macro key=\"A\" text=\"y\"/><macro key=\"b\"/>"),
              std::string::npos);
}

// A locale with a decimal comma, built from the system's locale sources.
bool useDecimalCommaLocale(const fs::path& dir)
{
    const fs::path compiled = dir / "locales";
    const std::string command = "localedef -i de_DE -f UTF-8 '" + (compiled / "de_DE.UTF-8").string() + "' 2>/dev/null";
    fs::create_directories(compiled);
    // This fails only when localedef failed and no locale compiled by an earlier run exists; an
    // existing build is reused.
    if (std::system(command.c_str()) != 0 && !fs::exists(compiled / "de_DE.UTF-8"))
        return false;
    ::setenv("LOCPATH", compiled.c_str(), 1);
    const bool set = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    ::unsetenv("LOCPATH");
    // Success needs both the switch and a comma decimal point, so a locale that loads without one
    // is refused.
    return set && std::localeconv()->decimal_point == std::string(",");
}

TEST_F(PlaySettings, KeysChangeTheSettingsThatAreSavedInAnyLocale)
{
    // The C-locale pass runs first because the comma locale stays set until the destructor. Each
    // pass reloads 0.9, so the expected text is the same in both.
    for (const bool comma : {false, true}) {
        SCOPED_TRACE(comma ? "decimal comma" : "C locale");
        if (comma) {
            ASSERT_TRUE(useDecimalCommaLocale(dir)) << "localedef could not build de_DE.UTF-8";
        }
        load("<client sensitivity=\"0.9\" demomode=\"0\"/>");
        press(CL_KEY_PRIOR);
        press(CL_KEY_F3);
        const std::string text = saved();
        // Page Up must raise 0.9 to 0.952632 and F3 must turn demomode from 0 to 1. The value must
        // be written with a decimal point in either locale.
        EXPECT_NE(text.find("sensitivity=\"0.952632\""), std::string::npos) << text;
        EXPECT_NE(text.find("demomode=\"1\""), std::string::npos) << text;
    }
}

} // namespace
