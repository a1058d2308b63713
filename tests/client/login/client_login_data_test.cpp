// What the login reads and writes: the server text, the Login reply and the
// client's configuration file.
#include <ClanLib/core.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

#include "client/client_config.h"
#include "client/login/login_reply.h"
#include "protocol/game_bounds.h"
#include "client/login/server_address.h"
#include "server/server.h"
#include "tests/client/client_fakes.h"

namespace {

// splitServerAddress splits at the first colon, so "a:b:c" keeps "b:c" as the port and "::1" gives
// an empty host. Only text with no colon gets "8738".
TEST(ServerText, SplitsAtTheFirstColonWithTheDefaultPort)
{
    struct Case {
        std::string text, host, port;
    };
    const Case cases[] = {
        {"host", "host", "8738"},      {"a:b:c", "a", "b:c"},       {"host:", "host", ""},
        {"10.0.0.7:3214", "10.0.0.7", "3214"}, {"::1", "", ":1"},
    };
    for (const Case& c : cases) {
        const ServerAddress a = splitServerAddress(c.text);
        EXPECT_EQ(a.host, c.host) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
    }
    // Each of these throws: empty, zero, above 65535, non-digits, a sign and a leading space. 1
    // and 65535 are the bounds that pass.
    for (const std::string port : {"", "0", "65536", "b:c", "-1", " 80", "123456"})
        EXPECT_THROW(checkGamePort(port), CL_Error) << port;
    for (const std::string port : {"1", "8738", "65535"})
        EXPECT_NO_THROW(checkGamePort(port)) << port;
}

// A reply as the server sends it, for the tests to take apart.
net::Bytes acceptedReply(std::uint8_t result = loginresult::accepted)
{
    // Player 1's own entry carries a server-side name, so the tests can see which name
    // applyLoginReply keeps.
    msg::Login login;
    login.result = result;
    login.playerId = 1;
    login.ball = {2, 150.5f, 200.25f, 0.5f, -0.25f};
    login.gameOver = 0;
    login.adminId = 0;
    login.players = {{0, "alice", 2, 2, 7, 45.0f, 1.5f}, {1, "server-side name", 0, 0, 10, 0.0f, 0.0f}};
    login.mines = {{3, 90.0f, 1}};
    return msg::encode(login);
}

// Byte offset of player entry i in an encoded Login. The tests use it to cut or spoil a payload at
// a chosen entry; for example, entryAt(1) + 20 lies inside the second entry.
std::size_t entryAt(std::size_t i) { return msg::loginPlayersOffset + i * msg::playerEntrySize; }

class ReplyTest : public testing::Test {
protected:
    std::optional<LoginReply> read(const net::Bytes& payload)
    {
        // Cleared first, so the problem text belongs to this read alone.
        problem.clear();
        return readLoginReply(payload, problem);
    }

    fakes::RecordingSounds sounds;
    // Installs the recording sink for the fixture's life, so the sounds that applyLoginReply plays
    // land in sounds.
    ScopedSoundSink soundScope{sounds};
    std::string problem;
};

TEST_F(ReplyTest, AnAcceptedReplyFillsSlotsMinesAndBall)
{
    GameData game;
    // Slots 0 and 5 start with stale state and a mine already exists, to show what applying the
    // reply resets.
    game.players[5].name = "stale";
    game.players[5].team = 3;
    game.players[5].brake = true;
    game.players[0].brake = true;
    game.players[0].jumping = true;
    game.powerUps.addMine(1, 10.0f);
    const std::optional<LoginReply> reply = read(acceptedReply());
    ASSERT_TRUE(reply) << problem;
    applyLoginReply(*reply, "typed", game);

    EXPECT_EQ(game.myId, 1);
    EXPECT_EQ(game.adminId, 0);
    EXPECT_TRUE(game.gameRunning);
    EXPECT_FALSE(game.gameOver);
    EXPECT_TRUE(game.firstDamageAnnounced); // alice has 7 lives
    EXPECT_TRUE(game.requestStateOnce);
    EXPECT_EQ(game.players[0].name, "alice");
    EXPECT_EQ(game.players[0].team, 2);
    EXPECT_EQ(game.players[0].lives, 7);
    EXPECT_EQ(game.players[0].angle, 45.0f);
    EXPECT_EQ(game.players[0].speed, 1.5f);
    // A slot joining with a team is reset; the others keep their brake only.
    EXPECT_FALSE(game.players[0].brake);
    EXPECT_FALSE(game.players[0].jumping);
    EXPECT_TRUE(game.players[5].brake);
    // The own slot (id 1) takes the name passed to applyLoginReply, not the server's.
    EXPECT_EQ(game.players[1].name, "typed");
    EXPECT_EQ(game.players[1].id, 1);
    // Slot 5 is absent from the reply, so its name and team are cleared.
    EXPECT_EQ(game.players[5].name, "");
    EXPECT_EQ(game.players[5].team, 0);
    // The earlier mine is replaced: only the reply's one mine remains.
    ASSERT_EQ(game.powerUps.mines.size(), 1u);
    EXPECT_EQ(game.powerUps.mines.front().team, 3);
    EXPECT_EQ(game.powerUps.mines.front().armed, 1);
    // alice's paddle gets its motion sound; the mine is armed.
    EXPECT_EQ(sounds.played, (std::vector<int>{21, 26}));
    EXPECT_EQ(game.ball.team, 2);
    EXPECT_EQ(game.ball.x, 150.5);
    EXPECT_EQ(game.ball.vy, -0.25);
}

TEST_F(ReplyTest, AnglesSpeedsAndTheBallAreHeldWhereTheServerKeepsThem)
{
    msg::Login login;
    login.playerId = 1;
    login.ball = {2, 1e30f, 384, 0, -3e38f};
    login.players = {{0, "far", 2, 2, 7, 1e12f, -1e30f}};
    login.mines = {{3, -1e12f, 1}};
    const std::optional<LoginReply> reply = read(msg::encode(login));
    ASSERT_TRUE(reply) << problem;
    ASSERT_EQ(reply->players.size(), 1u);
    // Out-of-range values are brought into range rather than refused: an angle of 1e12 becomes its
    // remainder by 360, and a speed of -1e30 becomes -10.
    EXPECT_EQ(reply->players[0].angle, std::fmod(1e12f, 360.0f));
    EXPECT_EQ(reply->players[0].speed, -10.0f);
    ASSERT_EQ(reply->mines.size(), 1u);
    // A mine angle of -1e12 becomes 360 minus the same remainder.
    EXPECT_EQ(reply->mines[0].angle, 360.0f - std::fmod(1e12f, 360.0f));
    // Ball x of 1e30 is held at 512 + ballReach, and vy of -3e38 at -ballSpeed.
    EXPECT_NEAR(reply->ball.x, 512 + bounds::ballReach, 1e-3);
    EXPECT_NEAR(reply->ball.vy, -bounds::ballSpeed, 1e-6);
}

TEST_F(ReplyTest, RecordsAreReadAsFarAsTheBytesReach)
{
    net::Bytes payload = acceptedReply();
    // The payload ends 20 bytes into the second entry: only the first, complete entry is read, and
    // no mines.
    payload.resize(entryAt(1) + 20);
    std::optional<LoginReply> reply = read(payload);
    ASSERT_TRUE(reply) << problem;
    EXPECT_EQ(reply->players.size(), 1u);
    EXPECT_TRUE(reply->mines.empty());

    msg::Login many;
    // 150 mines with angles 0 to 149, and all of them are kept after applying.
    many.mines.resize(150, msg::MineEntry{1, 0.0f, 0});
    for (std::size_t i = 0; i < many.mines.size(); ++i)
        many.mines[i].angle = static_cast<float>(i);
    reply = read(msg::encode(many));
    ASSERT_TRUE(reply) << problem;
    GameData game;
    applyLoginReply(*reply, "me", game);
    EXPECT_EQ(game.powerUps.mines.size(), 150u);

    // Bytes beyond the largest reply are not read.
    net::Bytes padded = acceptedReply();
    // 100 bytes of 0xff filler past the largest size.
    padded.resize(maxLoginReplyBytes + 100, 0xff);
    EXPECT_TRUE(read(padded)) << problem;
}

TEST_F(ReplyTest, EntriesOfIdsBeyondTheSlotsAreSkipped)
{
    net::Bytes payload = acceptedReply();
    // The entry's first byte is its id; with 40, alice is placed in no slot.
    payload[entryAt(0)] = 40;
    const std::optional<LoginReply> reply = read(payload);
    ASSERT_TRUE(reply) << problem;
    GameData game;
    applyLoginReply(*reply, "typed", game);
    for (const cPlayer& slot : game.players)
        EXPECT_NE(slot.name, "alice");
}

TEST_F(ReplyTest, AnUnterminatedNameTakesItsFirst31Characters)
{
    net::Bytes payload = acceptedReply();
    // 32 'n' bytes fill the name from byte 1 of the entry, leaving no terminator. The name is read
    // as 31 characters, and the team byte at offset 33 still reads 2.
    std::memset(&payload[entryAt(0) + 1], 'n', 32);
    const std::optional<LoginReply> reply = read(payload);
    ASSERT_TRUE(reply) << problem;
    EXPECT_EQ(reply->players[0].name, std::string(31, 'n'));
    EXPECT_EQ(reply->players[0].team, 2);
}

TEST_F(ReplyTest, MalformedRepliesAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(net::Bytes&)> spoil;
        const char* problem;
    };
    // Each case spoils one field of a good reply and expects the read to fail, with a problem text
    // that contains the given words. The offsets follow the encoded layout: own id at byte 1, ball
    // team at 4, ball x at 8, a player's team at entry + 33 and angle at entry + 40.
    const Case cases[] = {
        {"20 bytes", [](net::Bytes& p) { p.resize(20); }, "head needs 28"},
        {"own id 40", [](net::Bytes& p) { p[1] = 40; }, "own player id 40"},
        {"NaN ball x", [&](net::Bytes& p) { std::memcpy(&p[8], &nan, 4); }, "not finite"},
        {"NaN paddle angle", [&](net::Bytes& p) { std::memcpy(&p[entryAt(1) + 40], &nan, 4); }, "not finite"},
        {"team 5", [](net::Bytes& p) { p[entryAt(0) + 33] = 5; }, "team outside"},
        {"ball team 9", [](net::Bytes& p) { p[4] = 9; }, "team outside"},
        {"33 players", [](net::Bytes& p) { p[msg::loginPlayerCountOffset] = 33; }, "at most 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net::Bytes payload = acceptedReply();
        c.spoil(payload);
        EXPECT_FALSE(read(payload));
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
    // A refusal names no own player.
    net::Bytes refusal = msg::encode(msg::Login{loginresult::serverFull, 40, {}, 6, 0, 0, {}, {}});
    // A serverFull reply with own id 40 still reads, because the own-id check is skipped for
    // refusals.
    EXPECT_TRUE(read(refusal)) << problem;
}

// ---------------------------------------------------------------- configuration

class ClientConfigTest : public testing::Test {
protected:
    ClientConfigTest()
    {
        // One directory per process and test name, removed first, so files left by another run do
        // not mix in.
        dir = std::filesystem::temp_directory_path() /
              ("floeclash-client-config-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "Floeclash.xml").string();
        // Font 2 lacks '#', so the nick "two words#" loads as "twowords" (the space is dropped
        // too).
        graphics.fonts[2].missing = {'#'};
    }
    ~ClientConfigTest() override { std::filesystem::remove_all(dir); }

    // Binary mode keeps the bytes exact for the comparisons.
    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string read() const
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The settings refer to the fixture's fields, so load and save read and write them in place.
    ClientSettings settings() { return {nick, server, lobbyMode, fullscreen, spectatorPassword, embedded, game}; }
    void load() { cClientConfig(path).load(settings()); }
    void save() { cClientConfig(path).save(settings()); }

    std::filesystem::path dir;
    std::string path;
    fakes::FakeGraphics graphics;
    ScopedGraphics graphicsScope{graphics};
    std::string nick = "Player";
    std::string server;
    int lobbyMode = 0;
    bool fullscreen = false;
    std::string spectatorPassword = defaultSpectatorPassword;
    cServer embedded{ServerRole::Embedded};
    GameData game;
    fakes::RecordingSounds sounds;
    ScopedSoundSink soundScope{sounds};
};

TEST_F(ClientConfigTest, TheFirstRunWritesTheDefaults)
{
    testing::internal::CaptureStdout();
    load();
    // With no file, load says so on stdout and writes one full of defaults.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No Config File found, creating a new one\n");
    EXPECT_EQ(read(), "<client nick=\"Player\" server=\"\" volume=\"1.000000\" sensitivity=\"0.000000\" "
                      "musicmode=\"0\" mousemode=\"0\" custommusic=\"\" demomode=\"0\" lobbymode=\"0\" "
                      "fullscreen=\"0\" shownames=\"0\" spectatorpassword=\"_Obs3rvM0de#Kq9x!\"/>"
                      "<server maxplayers=\"4\" maxspecs=\"8\" mode=\"0\" name=\"Unnamed Server\" port=\"8738\" "
                      "password=\"\" rcon=\"\" powerups=\"1\" spectatorpassword=\"_Obs3rvM0de#Kq9x!\" "
                      "masterhost=\"\" masterport=\"80\"/>");
    EXPECT_EQ(nick, "Player");
    EXPECT_EQ(server, "");
}

TEST_F(ClientConfigTest, ReadsTheClientAndTheEmbeddedServer)
{
    // Only the first client element is read, so the nick "second" is ignored. A spectator password
    // of 25 characters is cut to 19.
    write("<macro key=\"a\" text=\"hi\"/>"
          "<client nick=\"two words#\" server=\"host:4000\" lobbymode=\"1\" fullscreen=\"1\" "
          "spectatorpassword=\"1234567890123456789012345\"/>"
          "<client nick=\"second\"/>"
          "<server port=\"4001\" password=\"secret\" maxplayers=\"6\"/>");
    load();
    EXPECT_EQ(nick, "twowords");
    EXPECT_EQ(server, "host:4000");
    EXPECT_EQ(lobbyMode, 1);
    EXPECT_TRUE(fullscreen);
    EXPECT_EQ(spectatorPassword, "1234567890123456789");
    EXPECT_EQ(embedded.port, "4001");
    EXPECT_EQ(embedded.password, "secret");
    EXPECT_EQ(embedded.maxPlayers, 6);
}

TEST_F(ClientConfigTest, ValuesOutOfRangeOrEmptyChangeNothing)
{
    lobbyMode = 1;
    fullscreen = true;
    // Empty values and lobbymode 3 leave the fields as they were.
    write("<client nick=\"\" server=\"\" lobbymode=\"3\" fullscreen=\"\"/>");
    load();
    EXPECT_EQ(nick, "Player");
    EXPECT_EQ(lobbyMode, 1);
    EXPECT_TRUE(fullscreen);
    EXPECT_EQ(spectatorPassword, defaultSpectatorPassword);
}

TEST_F(ClientConfigTest, ABadServerPortIsAnError)
{
    write("<client nick=\"me\"/><server port=\"0\"/>");
    // Port 0 throws, but the client element, read before it, has already set nick.
    EXPECT_THROW(load(), CL_Error);
    EXPECT_EQ(nick, "me");
}

TEST_F(ClientConfigTest, SavingKeepsOtherClientAttributesAndMacros)
{
    // Saving rewrites the first client element in place, keeping its attribute order. It keeps the
    // macros around it, drops junk and later client elements, and rewrites server with the
    // embedded settings.
    write("<macro key=\"a\" text=\"hi\"/><junk/><client volume=\"0.5\" nick=\"old\"/><macro key=\"b\"/>"
          "<server port=\"1\"/><client nick=\"later\"/>");
    nick = "e2e";
    server = "127.0.0.1:9";
    embedded.password = "pw";
    save();
    EXPECT_EQ(read(), "<macro key=\"a\" text=\"hi\"/>"
                      "<client volume=\"1.000000\" nick=\"e2e\" server=\"127.0.0.1:9\" sensitivity=\"0.000000\" "
                      "musicmode=\"0\" mousemode=\"0\" custommusic=\"\" demomode=\"0\" lobbymode=\"0\" "
                      "fullscreen=\"0\" shownames=\"0\" spectatorpassword=\"_Obs3rvM0de#Kq9x!\"/>"
                      "<macro key=\"b\"/>"
                      "<server maxplayers=\"4\" maxspecs=\"8\" mode=\"0\" name=\"Unnamed Server\" port=\"8738\" "
                      "password=\"pw\" rcon=\"\" powerups=\"1\" spectatorpassword=\"_Obs3rvM0de#Kq9x!\" "
                      "masterhost=\"\" masterport=\"80\"/>");
}

TEST_F(ClientConfigTest, AFileWithoutClientGetsOneAfterTheMacros)
{
    // With no client element, the new one goes after the macros and before server.
    write("<macro key=\"a\" text=\"hi\"/><server port=\"1\"/>");
    save();
    const std::string text = read();
    EXPECT_EQ(text.find("<macro key=\"a\" text=\"hi\"/><client nick=\"Player\""), 0u) << text;
    EXPECT_NE(text.find("\"/><server "), std::string::npos) << text;
}

TEST_F(ClientConfigTest, AFileThatCannotBeWrittenIsAnError)
{
    // A directory at the file's path makes writing fail, which save reports with CL_Error.
    std::filesystem::create_directories(path); // a folder where the file should be
    EXPECT_THROW(save(), CL_Error);
}

} // namespace
