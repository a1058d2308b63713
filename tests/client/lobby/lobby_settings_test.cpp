// The lobby's attributes of the configuration's "client" element.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "client/client_config.h"
#include "client/game_data.h"
#include "client/lobby/lobby_settings.h"
#include "server/server.h"
#include "tests/client/client_fakes.h"

namespace {

// Each test works in a directory of its own, named from the process id and the test's name, so
// runs and tests never share the configuration file; graphics and sound go through the fake
// members for the fixture's whole life.
class LobbySettingsTest : public testing::Test {
protected:
    LobbySettingsTest()
    {
        dir = std::filesystem::temp_directory_path() /
              ("floeclash-lobby-settings-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing first means a directory left by an earlier run with the same process id and
        // test name starts out empty.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "Floeclash.xml").string();
    }
    ~LobbySettingsTest() override { std::filesystem::remove_all(dir); }

    // Binary mode and a fresh stream replace the whole file with exactly the given text.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string read() const
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The lobby is passed by address, so a load fills the fixture's lobby member, which the tests
    // then inspect.
    ClientSettings settings() { return {nick, server, lobbyMode, fullscreen, spectatorPassword, embedded, game, &lobby}; }

    std::filesystem::path dir;
    std::string path;
    fakes::FakeGraphics graphics;
    ScopedGraphics graphicsScope{graphics};
    fakes::RecordingSounds sounds;
    ScopedSoundSink soundScope{sounds};
    std::string nick = "Player";
    std::string server;
    int lobbyMode = 0;
    bool fullscreen = false;
    std::string spectatorPassword = "pw";
    cServer embedded{ServerRole::Embedded};
    GameData game;
    lobby::LobbySettings lobby;
};

TEST_F(LobbySettingsTest, DefaultsAreWrittenAfterTheSpectatorPassword)
{
    testing::internal::CaptureStdout();
    // No file exists yet, so the load falls back to defaults and writes the file that read()
    // checks below; the captured stdout is dropped.
    cClientConfig(path).load(settings());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(lobby.masterHost, "");
    EXPECT_EQ(lobby.masterPort, 80);
    EXPECT_EQ(lobby.broadcast, "255.255.255.255");
    EXPECT_EQ(lobby.site, "");
    // The four lobby attributes must directly follow spectatorpassword, in this order, and close
    // the element.
    EXPECT_NE(read().find("spectatorpassword=\"pw\" masterhost=\"\" masterport=\"80\" broadcast=\"255.255.255.255\" "
                          "site=\"\"/>"),
              std::string::npos)
        << read();
}

TEST_F(LobbySettingsTest, GoodValuesAreReadAndBadOnesIgnored)
{
    write("<client masterhost=\"127.0.0.1\" masterport=\"8080\" broadcast=\"127.255.255.255\" site=\"example.org\"/>");
    cClientConfig(path).load(settings());
    EXPECT_EQ(lobby.masterHost, "127.0.0.1");
    EXPECT_EQ(lobby.masterPort, 8080);
    EXPECT_EQ(lobby.broadcast, "127.255.255.255");
    EXPECT_EQ(lobby.site, "example.org");

    // A host with a space, a port above 65535 and a broadcast that is not an address are each
    // refused, so the values from the first load stay.
    write("<client masterhost=\"a b\" masterport=\"70000\" broadcast=\"host\"/>");
    cClientConfig(path).load(settings());
    EXPECT_EQ(lobby.masterHost, "127.0.0.1");
    EXPECT_EQ(lobby.masterPort, 8080);
    EXPECT_EQ(lobby.broadcast, "127.255.255.255");

    // Zero, empty, negative and trailing junk are all refused as ports.
    for (const std::string port : {"0", "", "-1", "80x"}) {
        SCOPED_TRACE(port);
        EXPECT_FALSE(lobby::setMasterPort(lobby, port));
    }
    // A 254-character host is refused, while an empty host is accepted and clears the master.
    EXPECT_FALSE(lobby::setMasterHost(lobby, std::string(254, 'h')));
    EXPECT_TRUE(lobby::setMasterHost(lobby, ""));
    EXPECT_EQ(lobby.masterHost, "");
}

TEST_F(LobbySettingsTest, SiteLosesControlCharactersAndIsCut)
{
    // Tab, DEL and newline are dropped, leaving "abc" plus 200 's', 203 characters in all, which
    // is cut to 100: "abc" and 97 's'.
    lobby::setSite(lobby, "a\tb\x7f" "c\n" + std::string(200, 's'));
    EXPECT_EQ(lobby.site, "abc" + std::string(97, 's'));
    lobby.masterHost = "master.example";
    // Saving, resetting the lobby and loading again checks that the cut site and the host survive
    // the file unchanged.
    cClientConfig(path).save(settings());
    lobby = lobby::LobbySettings();
    cClientConfig(path).load(settings());
    EXPECT_EQ(lobby.site, "abc" + std::string(97, 's'));
    EXPECT_EQ(lobby.masterHost, "master.example");
}

} // namespace
