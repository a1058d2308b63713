/*
 * Checks how the server's XML configuration is read into a cServer and written back. Each test
 * works in its own temporary folder: it writes the file, runs cConfig(path).load or save, then
 * compares server fields, captured stdout and the file's bytes. Loading clamps, cuts or ignores
 * bad values and creates a missing file. It throws CL_Error, leaving the file untouched, when the
 * file cannot be parsed or the port is invalid. Saving keeps the first client element and every
 * macro ahead of a fresh server element.
 */
#include <gtest/gtest.h>

#include <ClanLib/core.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "server/config.h"
#include "server/server.h"

namespace {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep parallel runs and separate tests out of each other's
        // folders. Removing the folder first clears what an aborted earlier run left behind.
        dir = std::filesystem::temp_directory_path() /
              ("floeclash-config-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "Floeclash.xml").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Opens in binary mode and truncates, so the file holds exactly text.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string read() const
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path dir;
    std::string path;
    cServer server{ServerRole::Dedicated};
};

TEST_F(ConfigTest, MissingFileIsWrittenWithTheDefaultsOwnerOnly)
{
    testing::internal::CaptureStdout();
    cConfig(path).load(server);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No Config File found, creating a new one\n");
    EXPECT_EQ(read(), "<server maxplayers=\"4\" maxspecs=\"8\" mode=\"0\" name=\"Unnamed Server\" port=\"8738\" "
                      "password=\"\" rcon=\"\" powerups=\"1\" spectatorpassword=\"_Obs3rvM0de#Kq9x!\" "
                      "masterhost=\"\" masterport=\"80\"/>");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the permission bits are compared: the created file must be readable and writable by its
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(server.port, "8738");
}

struct LimitCase {
    const char* attributes;
    int maxPlayers;
    int maxSpecs;
};

TEST_F(ConfigTest, PlayerLimitsAreClamped)
{
    // Players are held to 2..32 and spectators to 0..(32 minus players). maxplayers 20 with
    // maxspecs 30 gives 20 + 12 = 32. maxplayers 1 becomes 2 and keeps 8 spectators, while 40
    // becomes 32 with no room for spectators. "abc" lands on 2 players, and the overflowing count
    // lands on 30 spectators.
    const LimitCase cases[] = {
        {"maxplayers=\"1\"", 2, 8},
        {"maxplayers=\"40\"", 32, 0},
        {"maxplayers=\"200\"", 32, 0},
        {"maxplayers=\"20\" maxspecs=\"30\"", 20, 12},
        {"maxplayers=\"32\"", 32, 0},
        {"maxplayers=\" -5x\" maxspecs=\"-1\"", 2, 0},
        {"maxplayers=\"abc\" maxspecs=\"99999999999999999999999\"", 2, 30},
    };
    for (const auto& c : cases) {
        // A fresh server per case, so one case's values cannot carry into the next.
        cServer s(ServerRole::Dedicated);
        write(std::string("<server ") + c.attributes + "/>");
        cConfig(path).load(s);
        EXPECT_EQ(s.maxPlayers, c.maxPlayers) << c.attributes;
        EXPECT_EQ(s.maxSpecs, c.maxSpecs) << c.attributes;
    }
}

TEST_F(ConfigTest, ValuesOutOfRangeAreIgnoredAndEmptyValuesKeepTheSetting)
{
    server.mode = 1;
    server.password = "previous";
    // mode 2 is out of range and ignored, keeping 1. The empty password keeps the previous one,
    // and the name is taken as written.
    write("<server mode=\"2\" powerups=\"yes\" password=\"\" name=\"Ice Rink\"/>");
    cConfig(path).load(server);
    EXPECT_EQ(server.mode, 1);
    EXPECT_FALSE(server.powerUpsEnabled); // "yes" reads as 0
    EXPECT_EQ(server.password, "previous");
    EXPECT_EQ(server.name, "Ice Rink");
}

TEST_F(ConfigTest, OnlyTheFirstServerElementCountsAndPasswordsAreCut)
{
    // 77 characters: the first 74 are kept and "cut" is dropped. The 25-character join password is
    // cut to 19.
    const std::string rcon = std::string(74, 'r') + "cut";
    write("<client nick=\"a\"/><server name=\"first\" password=\"abcdefghijklmnopqrstuvwxy\" "
          "spectatorpassword=\"\" rcon=\"" + rcon + "\"/><server name=\"second\"/>");
    cConfig(path).load(server);
    EXPECT_EQ(server.name, "first");
    EXPECT_EQ(server.password, "abcdefghijklmnopqrs");
    EXPECT_EQ(server.spectatorPassword, "");
    // "/rcon " and the password fill an 80-character chat line.
    EXPECT_EQ(server.rconPassword, std::string(74, 'r'));
}

TEST_F(ConfigTest, FileWithoutServerElementIsReadAndLeftAlone)
{
    // With no server element, nothing is printed, the file is not rewritten and the name keeps the
    // constructor's value.
    const std::string text = "<client nick=\"a\"/><macro key=\"1\" text=\"gg\"/><macro key=\"2\" text=\"hi\"/>";
    write(text);
    testing::internal::CaptureStdout();
    cConfig(path).load(server);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(read(), text);
    EXPECT_EQ(server.name, "Unnamed Server");
}

TEST_F(ConfigTest, SaveKeepsFirstClientAndEveryMacroAndDropsTheRest)
{
    write("<client nick=\"a\"/><client nick=\"b\"/><macro key=\"1\" text=\"x &amp; y\"/><server name=\"old\"/>"
          "<other/><macro key=\"2\" text=\"hi\"/>");
    server.name = "new";
    cConfig(path).save(server);
    const std::string text = read();
    // The saved file starts with the first client and both macros in their order, the entity still
    // escaped, then the new server element. The old server element and "other" are gone.
    EXPECT_EQ(text.find("<client nick=\"a\"/><macro key=\"1\" text=\"x &amp; y\"/><macro key=\"2\" text=\"hi\"/>"
                        "<server maxplayers=\"4\""),
              0u)
        << text;
    EXPECT_EQ(text.find("old"), std::string::npos);
    EXPECT_EQ(text.find("other"), std::string::npos);
}

// Wraps a server element in the given number of elements, each with an attribute holding an
// escaped ">", so a bracket inside a value must not count toward depth.
std::string nested(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<a x=\"&gt;\">";
    text += "<server/>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text;
}

TEST_F(ConfigTest, AFileThatCannotBeReadIsRefusedAndNeverOverwritten)
{
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"cut short", "<server name=\"half", "not well-formed XML"},
        {"17 levels", nested(17), "elements nest deeper than 16 levels"},
        {"over 64 KiB", "<server name=\"x\"/>" + std::string(64 * 1024, ' '), "the file is larger than 65536 bytes"},
        {"a folder", "", "not a regular file"},
    };
    for (const auto& c : cases) {
        // The previous case may have left a folder at path; remove_all clears it.
        std::filesystem::remove_all(path);
        // Empty text selects the case that puts a folder where the file belongs.
        if (c.text.empty())
            std::filesystem::create_directory(path);
        else
            write(c.text);
        server.name = "kept";
        testing::internal::CaptureStdout();
        try {
            cConfig(path).load(server);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const CL_Error& e) {
            // rfind from position 0 checks that the message begins with the expected prefix.
            EXPECT_EQ(e.message.rfind(std::string("Cannot read Floeclash.xml: ") + c.reason, 0), 0u)
                << c.name << ": " << e.message;
        }
        // A refused file prints nothing, stays byte for byte as it was, and leaves the server's
        // fields alone.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        if (c.text.empty())
            EXPECT_TRUE(std::filesystem::is_directory(path)) << c.name;
        else
            EXPECT_EQ(read(), c.text) << c.name;
        EXPECT_EQ(server.name, "kept") << c.name;
    }
}

TEST_F(ConfigTest, NestingUpTo16LevelsAndCommentsOrQuotedBracketsAreRead)
{
    // Seventeen opening tags inside a comment add no depth, so this file with 16 real levels
    // loads.
    write("<!-- <a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a> -->" + nested(16));
    EXPECT_NO_THROW(cConfig(path).load(server));
    EXPECT_EQ(configfile::checkNesting(nested(16)), "");
    EXPECT_NE(configfile::checkNesting(nested(17)), "");
    // Sibling elements before the nesting add no depth.
    EXPECT_EQ(configfile::checkNesting("<a/><a/><a></a>" + nested(16)), "");
}

TEST_F(ConfigTest, AnOverlongValueKeepsTheSettingAndIsQuotedShort)
{
    // The 257-byte name and the 300-byte port are too long and keep their settings. The 256-byte
    // password still counts as a value and is cut to 19. The log quotes only the first 64 bytes,
    // followed by "...".
    write("<server name=\"" + std::string(257, 'n') + "\" port=\"" + std::string(300, '7') +
          "\" password=\"" + std::string(256, 'p') + "\"/>");
    testing::internal::CaptureStdout();
    cConfig(path).load(server);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(server.name, "Unnamed Server");
    EXPECT_EQ(server.port, "8738");
    EXPECT_EQ(server.password, std::string(19, 'p')) << "256 bytes are still a value";
    EXPECT_NE(log.find("\"name\" in the configuration: its value \"" + std::string(64, 'n') + "...\""),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(std::string(65, 'n')), std::string::npos) << log;
    EXPECT_EQ(log.find(std::string(65, '7')), std::string::npos) << log;
}

TEST_F(ConfigTest, AServerNameOver64BytesIsCutTo64WhenReadAndWhenWritten)
{
    // Names of 65, 100 and 256 bytes all load as their first 64 bytes.
    for (const std::size_t length : {65u, 100u, 256u}) {
        cServer s(ServerRole::Dedicated);
        write("<server name=\"" + std::string(64, 'n') + std::string(length - 64, 'x') + "\"/>");
        cConfig(path).load(s);
        EXPECT_EQ(s.name, std::string(64, 'n')) << length << " bytes";
    }

    server.name = std::string(64, 'w') + "tail";
    cConfig(path).save(server);
    // Saving cuts as well: the 68-byte name is written as its first 64 bytes.
    EXPECT_NE(read().find("name=\"" + std::string(64, 'w') + "\" "), std::string::npos) << read();
}

TEST_F(ConfigTest, MasterServerSettingsAreCheckedAndWrittenBack)
{
    // Hosts containing a space, a carriage return and line feed given as character references, or
    // a slash are refused and leave the host empty. Ports that are outside 1..65535 or not numeric
    // leave 80.
    const struct {
        const char* attributes;
        const char* host;
        int port;
    } cases[] = {
        {"masterhost=\"master.example-1.test\" masterport=\"8080\"", "master.example-1.test", 8080},
        {"masterhost=\"127.0.0.1\" masterport=\"65535\"", "127.0.0.1", 65535},
        {"masterhost=\"bad host\" masterport=\"0\"", "", 80},
        {"masterhost=\"a&#13;&#10;X-Evil: 1\" masterport=\"65536\"", "", 80},
        {"masterhost=\"a/b\" masterport=\"-80\"", "", 80},
        {"masterport=\"http\"", "", 80},
    };
    for (const auto& c : cases) {
        cServer s(ServerRole::Dedicated);
        write(std::string("<server ") + c.attributes + "/>");
        cConfig(path).load(s);
        EXPECT_EQ(s.masterHost, c.host) << c.attributes;
        EXPECT_EQ(s.masterPort, c.port) << c.attributes;
    }

    cServer s(ServerRole::Dedicated);
    write("<server masterhost=\"" + std::string(253, 'a') + "\"/>");
    cConfig(path).load(s);
    // 253 bytes is the longest host kept; 254 bytes is refused.
    EXPECT_EQ(s.masterHost.size(), 253u);
    write("<server masterhost=\"" + std::string(254, 'a') + "\"/>");
    cServer tooLong(ServerRole::Dedicated);
    cConfig(path).load(tooLong);
    EXPECT_EQ(tooLong.masterHost, "");

    server.masterHost = "127.0.0.1";
    server.masterPort = 8080;
    cConfig(path).save(server);
    // Saving writes both master settings right after the spectator password.
    EXPECT_NE(read().find("spectatorpassword=\"_Obs3rvM0de#Kq9x!\" masterhost=\"127.0.0.1\" masterport=\"8080\"/>"),
              std::string::npos)
        << read();
}

TEST_F(ConfigTest, InvalidPortIsAnError)
{
    // Zero, out-of-range, non-numeric and negative ports each throw; 65535 is the highest port
    // accepted.
    for (const char* port : {"0", "65536", "http", "-1", "123456"}) {
        write(std::string("<server port=\"") + port + "\"/>");
        EXPECT_THROW(cConfig(path).load(server), CL_Error) << port;
    }
    write("<server port=\"65535\"/>");
    cConfig(path).load(server);
    EXPECT_EQ(server.port, "65535");
}

TEST_F(ConfigTest, FileThatCannotBeWrittenIsAnError)
{
    // A folder that does not exist stands for one without write permission
    // (the tests may run as root, who writes anywhere).
    const std::string unwritable = (dir / "missing" / "Floeclash.xml").string();
    testing::internal::CaptureStdout();
    EXPECT_THROW(cConfig(unwritable).load(server), CL_Error);
    // Ends the capture that the throw left running.
    testing::internal::GetCapturedStdout();
}

} // namespace
