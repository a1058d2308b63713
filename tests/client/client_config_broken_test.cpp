// The game program keeps a configuration file it cannot read for the player
// as "Floeclash.xml.broken" and starts with the defaults.
#include <gtest/gtest.h>

#include <ClanLib/core.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "client/client_config.h"
#include "client/game_data.h"
#include "server/server.h"
#include "tests/client/client_fakes.h"

namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The per-process directory keeps parallel runs apart; it is removed first so that a file left by
// an earlier run with the same process id cannot change the result.
TEST(ClientConfigBroken, AnUnreadableFileIsKeptAsBrokenAndTheDefaultsAreUsed)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("floeclash-client-broken-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "Floeclash.xml";
    const std::filesystem::path broken = dir / "Floeclash.xml.broken";
    fakes::FakeGraphics graphics;
    ScopedGraphics graphicsScope{graphics};
    fakes::RecordingSounds sounds;
    ScopedSoundSink soundScope{sounds};

    // Each case leaves Floeclash.xml unreadable in its own way: cut off inside an attribute,
    // longer than 64 KiB, or a named pipe rather than a regular file.
    const struct {
        const char* name;
        std::string text;
        bool fifo = false;
    } cases[] = {
        {"cut short", "<client nick=\"Al\"/><server password=\"secret\" na"},
        {"over 64 KiB", "<client nick=\"Al\"/>" + std::string(70000, ' ')},
        // Opening a FIFO for reading would wait for a writer for ever.
        {"a FIFO", "", true},
    };
    for (const auto& c : cases) {
        // An older ".broken" file is written first, so the later check shows that the unreadable
        // file replaced it rather than being appended to it or left beside it.
        std::ofstream(broken, std::ios::binary) << "an older one";
        std::filesystem::remove(file);
        if (c.fifo)
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else
            std::ofstream(file, std::ios::binary) << c.text;
        std::string nick = "Player";
        std::string server;
        int lobbyMode = 0;
        bool fullscreen = false;
        std::string spectatorPassword = defaultSpectatorPassword;
        cServer embedded{ServerRole::Embedded};
        GameData game;
        testing::internal::CaptureStdout();
        cClientConfig(file.string()).load({nick, server, lobbyMode, fullscreen, spectatorPassword, embedded, game});
        const std::string log = testing::internal::GetCapturedStdout();
        if (c.fifo)
            EXPECT_TRUE(std::filesystem::is_fifo(broken)) << c.name;
        else
            EXPECT_EQ(readFile(broken), c.text) << c.name;
        // The captured log must be exactly one line, and it must start with this message and name
        // the ".broken" file.
        EXPECT_EQ(log.rfind("Cannot read Floeclash.xml: ", 0), 0u) << log;
        EXPECT_NE(log.find("renamed to Floeclash.xml.broken"), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_EQ(nick, "Player") << c.name;
        // After the rename, the load writes a new file holding the default settings, so the
        // default nick is in it.
        EXPECT_NE(readFile(file).find("<client nick=\"Player\""), std::string::npos) << c.name;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
