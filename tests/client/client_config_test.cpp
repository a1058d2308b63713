// The game program's configuration file: every "client" setting, the macros,
// the music choice, and a save that never loses the old file.
#include <ClanLib/core.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "client/client_config.h"
#include "client/game_data.h"
#include "client/lobby/lobby_settings.h"
#include "server/config.h"
#include "server/server.h"
#include "tests/client/client_fakes.h"

namespace {

TEST(ConfigFraction, ReadsTheIntegerRuleWithAnOptionalDecimalPart)
{
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    // Leading blanks are skipped and reading stops at the first character that cannot continue the
    // number. So "1e3" gives 1 and "1,5" gives 1, while "nan", "inf" and "abc" give 0. Only the
    // 60-digit text gives no value at all.
    const Case cases[] = {
        {"5", 5.0f},       {"0.5", 0.5f},   {" 0.5x", 0.5f},  {"1e3", 1.0f},      {"nan", 0.0f},
        {"abc", 0.0f},     {"-1", -1.0f},   {"+.25", 0.25f},  {"0.473684", 0.473684f},
        {"inf", 0.0f},     {"1,5", 1.0f},   {"-2.5", -2.5f},
        {"123456789012345678901234567890123456789012345678901234567890", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<float> value = readConfigFraction(c.text);
        ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text;
        if (value) {
            EXPECT_FLOAT_EQ(*value, *c.value) << c.text;
        }
    }
    // Fractions are written with six decimals, rounded. For example, 9/19 = 0.4736842... is
    // written as "0.473684", and the integer 5 is written as "5.000000".
    EXPECT_EQ(writeConfigFraction(0.9f), "0.900000");
    EXPECT_EQ(writeConfigFraction(1.0), "1.000000");
    EXPECT_EQ(writeConfigFraction(9.0 / 19.0), "0.473684");
    EXPECT_EQ(writeConfigFraction(5), "5.000000");
}

class ClientConfigFileTest : public testing::Test {
protected:
    ClientConfigFileTest()
    {
        // The constructor runs before each test. The directory name holds the process id and the
        // test's name, so each test gets its own folder, and the destructor removes it.
        dir = std::filesystem::temp_directory_path() /
              ("floeclash-client-settings-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / "Floeclash.xml").string();
        game.musicFolder = (dir / "music").string();
        // The defaults in defaultClient expect sensitivity 0.9, so this value must match the
        // "0.900000" written there.
        game.sensitivity = 0.9f;
    }
    ~ClientConfigFileTest() override { std::filesystem::remove_all(dir); }

    void write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string read() const
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void addTracks(std::initializer_list<const char*> names)
    {
        std::filesystem::create_directories(game.musicFolder);
        for (const char* name : names)
            std::ofstream(game.musicFolder + "/" + name) << "track";
    }
    // The tests read the load's results from this fixture's fields afterwards, so they rely on
    // these settings reaching the same variables.
    ClientSettings settings()
    {
        return {nick, server, lobbyMode, fullscreen, spectatorPassword, embedded, game, lobbySettings};
    }
    // Loads and returns what the log said.
    std::string load()
    {
        testing::internal::CaptureStdout();
        cClientConfig(path).load(settings());
        return testing::internal::GetCapturedStdout();
    }
    void save() { cClientConfig(path).save(settings()); }
    // The "client" element of the file as written.
    std::string clientElement()
    {
        const std::string text = read();
        const std::size_t start = text.find("<client ");
        // Returns the text from "<client " up to and including the next "/>". It returns an empty
        // string when the file has no client element.
        return start == std::string::npos ? "" : text.substr(start, text.find("/>", start) + 2 - start);
    }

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
    std::string spectatorPassword = defaultSpectatorPassword;
    cServer embedded{ServerRole::Embedded};
    GameData game;
    // This stays null except in the round-trip test, which points it at a local object and sets it
    // back to null at the end.
    lobby::LobbySettings* lobbySettings = nullptr;
};

// A fresh file holds exactly these attributes in this order, with the client element written
// before the server element.
const std::string defaultClient =
    "<client nick=\"Player\" server=\"\" volume=\"1.000000\" sensitivity=\"0.900000\" musicmode=\"0\" "
    "mousemode=\"0\" custommusic=\"\" demomode=\"0\" lobbymode=\"0\" fullscreen=\"0\" shownames=\"0\" "
    "spectatorpassword=\"_Obs3rvM0de#Kq9x!\"/>";
const std::string defaultServer =
    "<server maxplayers=\"4\" maxspecs=\"8\" mode=\"0\" name=\"Unnamed Server\" port=\"8738\" password=\"\" "
    "rcon=\"\" powerups=\"1\" spectatorpassword=\"_Obs3rvM0de#Kq9x!\" masterhost=\"\" masterport=\"80\"/>";

TEST_F(ClientConfigFileTest, TheFirstRunWritesEveryDefaultInOrder)
{
    // With no file present, the load logs one line and writes the defaults at once.
    EXPECT_EQ(load(), "No Config File found, creating a new one\n");
    EXPECT_EQ(read(), defaultClient + defaultServer);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The file holds password attributes, and the test requires that only its owner can read or
    // write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ClientConfigFileTest, AFileWithoutClientKeepsTheDefaultsAndGetsOneAfterTheMacros)
{
    // The file has no client element, so the nick keeps its default. On save, the client element
    // goes after the macros, and the server element keeps the port 4000 that was read from the
    // file.
    write("<macro key=\"g\" text=\"gg\"/><macro key=\"h\" text=\"hi\"/><server port=\"4000\"/>");
    load();
    EXPECT_EQ(nick, "Player");
    save();
    EXPECT_EQ(read(), "<macro key=\"g\" text=\"gg\"/><macro key=\"h\" text=\"hi\"/>" + defaultClient +
                          "<server maxplayers=\"4\" maxspecs=\"8\" mode=\"0\" name=\"Unnamed Server\" port=\"4000\" "
                          "password=\"\" rcon=\"\" powerups=\"1\" spectatorpassword=\"_Obs3rvM0de#Kq9x!\" "
                          "masterhost=\"\" masterport=\"80\"/>");
}

TEST_F(ClientConfigFileTest, TextsLoseBlanksAndAreCutToTheirFields)
{
    struct Case {
        std::string nick, server, wantNick, wantServer;
    };
    // Spaces and tabs are removed. The nick is cut to 16 characters and the server to 100. The
    // non-ASCII byte 0xF6 is kept as it is.
    const Case cases[] = {
        {"Bob Smith", "my host:1", "BobSmith", "myhost:1"},
        {std::string(40, 'n'), std::string(150, 's'), std::string(16, 'n'), std::string(100, 's')},
        {"J\xf6rg", "a\tb", "J\xf6rg", "ab"},
    };
    for (const Case& c : cases) {
        nick = "Player";
        server.clear();
        write("<client nick=\"" + c.nick + "\" server=\"" + c.server + "\"/>");
        load();
        EXPECT_EQ(nick, c.wantNick) << c.nick;
        EXPECT_EQ(server, c.wantServer) << c.server;
    }
}

TEST_F(ClientConfigFileTest, WithoutFontTwoOnlyBlanksAndControlCharactersGo)
{
    // Every printable ASCII character is marked missing from font 2. Even so, only the blank and
    // the control character \x01 are removed, so which characters are dropped does not depend on
    // that font's glyphs.
    for (int c = 0x21; c < 0x7f; ++c)
        graphics.fonts[2].missing.insert(static_cast<char>(c));
    write("<client nick=\"e 2e\" server=\"local\x01host\"/>");
    load();
    EXPECT_EQ(nick, "e2e");
    EXPECT_EQ(server, "localhost");
}

TEST_F(ClientConfigFileTest, ChoicesOutsideTheirValuesChangeNothing)
{
    game.musicMode = 1;
    game.mouseMode = 2;
    game.demoMode = 1;
    game.showNames = true;
    fullscreen = true;
    // Each mode outside its allowed values, and an empty shownames, leaves the earlier setting
    // unchanged. "yes" reads as 0, which is an allowed value, so fullscreen turns off.
    write("<client musicmode=\"3\" mousemode=\"-1\" demomode=\"2\" shownames=\"\" fullscreen=\"yes\"/>");
    load();
    EXPECT_EQ(game.musicMode, 1);
    EXPECT_EQ(game.mouseMode, 2);
    EXPECT_EQ(game.demoMode, 1);
    EXPECT_TRUE(game.showNames);
    EXPECT_FALSE(fullscreen); // "yes" reads as 0
    write("<client musicmode=\"2\" mousemode=\"0\" demomode=\"0\" shownames=\"1\" fullscreen=\"1\"/>");
    load();
    EXPECT_EQ(game.musicMode, 2);
    EXPECT_EQ(game.mouseMode, 0);
    EXPECT_EQ(game.demoMode, 0);
    EXPECT_TRUE(fullscreen);
}

TEST_F(ClientConfigFileTest, FractionsSensitivityUnclampedVolumeClamped)
{
    struct Case {
        const char* text;
        float sensitivity; // from 0.25
        float volume;      // from 0.75
    };
    // Sensitivity takes any value that was read, while volume is clamped to 0..1: for example, "5"
    // gives 1 and "-1" gives 0. "abc" reads as 0 and is applied. An empty or overlong text leaves
    // both settings at their starting values.
    const Case cases[] = {
        {"5", 5.0f, 1.0f},     {"-1", -1.0f, 0.0f},   {"abc", 0.0f, 0.0f}, {" 0.5x", 0.5f, 0.5f},
        {"1e3", 1.0f, 1.0f},   {"", 0.25f, 0.75f},
        {"123456789012345678901234567890123456789012345678901234567890", 0.25f, 0.75f},
    };
    for (const Case& c : cases) {
        game.sensitivity = 0.25f;
        sounds.globalVolume = 0.75f;
        write(std::string("<client sensitivity=\"") + c.text + "\" volume=\"" + c.text + "\"/>");
        load();
        EXPECT_FLOAT_EQ(game.sensitivity, c.sensitivity) << c.text;
        EXPECT_FLOAT_EQ(sounds.globalVolume, c.volume) << c.text;
    }
    // 5/19 = 0.2631578... is written as "0.263158". The search also checks that volume is written
    // directly before sensitivity.
    game.sensitivity = 9.0f / 19.0f;
    sounds.globalVolume = 5.0f / 19.0f;
    // Clearing the file first makes the save write a fresh client element, built only from the
    // fixture's values.
    write("");
    save();
    EXPECT_NE(clientElement().find("volume=\"0.263158\" sensitivity=\"0.473684\""), std::string::npos)
        << clientElement();
}

TEST_F(ClientConfigFileTest, MacrosGoByTheirUpperCaseKeyAndPasswordsStayOutOfTheLog)
{
    // Keys are upper-cased, so the "A" macro replaces the "a" one. A macro without text ("b") or
    // without a key is left out of the map, and a digit key is kept.
    write("<macro key=\"a\" text=\"first\"/><macro key=\"A\" text=\"second\"/><macro key=\"b\"/>"
          "<macro text=\"no key\"/><macro key=\"r\" text=\"/rcon guess\"/><macro key=\"p\" text=\"/PW secret\"/>"
          "<macro key=\"1\" text=\"one\"/>");
    const std::string log = load();
    EXPECT_EQ(game.chatMacros, (std::map<char, std::string>{
                                   {'A', "second"}, {'R', "/rcon guess"}, {'P', "/PW secret"}, {'1', "one"}}));
    // Both "A" macros are logged in file order, even though only the second one stays in the map.
    EXPECT_NE(log.find("Loading Macro -> Key: A - Text: first\nLoading Macro -> Key: A - Text: second\n"),
              std::string::npos)
        << log;
    // For "/rcon " and "/PW " macros, the text after the command is logged as "***", so the
    // password in the macro text never reaches the log.
    EXPECT_NE(log.find("Loading Macro -> Key: R - Text: /rcon ***\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Loading Macro -> Key: P - Text: /PW ***\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("guess"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
    save();
    const std::string text = read();
    // The save keeps the original macro elements exactly as written, at the start of the file.
    // This includes the lower-case key and the two macros the map skipped.
    EXPECT_EQ(text.find("<macro key=\"a\" text=\"first\"/><macro key=\"A\" text=\"second\"/><macro key=\"b\"/>"
                        "<macro text=\"no key\"/>"),
              0u)
        << text;
}

TEST_F(ClientConfigFileTest, MusicChoicesFromTheFileNeverLeaveTheFolder)
{
    // C.ogg sits one level above the music folder, so a choice of "../C.ogg" would leave the
    // folder if it were followed.
    addTracks({"A.ogg", "B.ogg"});
    std::ofstream(dir / "C.ogg") << "outside the folder";
    struct Case {
        const char* value;
        const char* chosen; // and playing
    };
    // A parent path, an absolute path, a name missing from the folder, or an empty value each
    // falls back to the first track, A.ogg.
    const Case cases[] = {
        {"B.ogg", "B.ogg"}, {"../C.ogg", "A.ogg"}, {"ab", "A.ogg"}, {"gone.ogg", "A.ogg"},
        {"", "A.ogg"},      {"/etc/x.ogg", "A.ogg"},
    };
    for (const Case& c : cases) {
        // The music state is reset for each case, so the tracks checked below come only from that
        // case's load.
        game.releaseMusic();
        game.customMusic.clear();
        sounds.tracks.clear();
        write(std::string("<client custommusic=\"") + c.value + "\"/>");
        load();
        EXPECT_EQ(game.customMusic, c.chosen) << c.value;
        EXPECT_TRUE(game.musicPlaying) << c.value;
        ASSERT_FALSE(sounds.tracks.empty()) << c.value;
        for (const auto& track : sounds.tracks)
            EXPECT_EQ(track->path, game.musicFolder + "/" + c.chosen);
        EXPECT_EQ(sounds.lastTrack(), c.chosen) << c.value;
        // Every load that starts a track here also leaves bannerState at 1.
        EXPECT_EQ(game.bannerState, 1) << c.value;
    }
    game.releaseMusic();
    // "No Music" is kept as the choice but starts nothing.
    write("<client custommusic=\"No Music\"/>");
    load();
    EXPECT_EQ(game.customMusic, "No Music");
    EXPECT_FALSE(game.musicPlaying);
}

TEST_F(ClientConfigFileTest, AnExtraAttributeStaysInPlaceAndASecondClientIsDropped)
{
    // An unknown attribute keeps its place. The attributes the file lacked are added after the
    // last one present, in the default order. Only the first client element is read, and the save
    // writes no second one.
    write("<client theme=\"ice\" nick=\"me\" zz=\"1\"/><client nick=\"second\"/>");
    load();
    EXPECT_EQ(nick, "me");
    save();
    EXPECT_EQ(read(), "<client theme=\"ice\" nick=\"me\" zz=\"1\" server=\"\" volume=\"1.000000\" "
                      "sensitivity=\"0.900000\" musicmode=\"0\" mousemode=\"0\" custommusic=\"\" demomode=\"0\" "
                      "lobbymode=\"0\" fullscreen=\"0\" shownames=\"0\" spectatorpassword=\"_Obs3rvM0de#Kq9x!\"/>" +
                          defaultServer);
}

TEST_F(ClientConfigFileTest, EmptyAndBrokenFiles)
{
    write("");
    // An empty file loads without any log line, and the following save writes both default
    // elements.
    EXPECT_EQ(load(), ""); // an empty file parses
    save();
    EXPECT_EQ(read(), defaultClient + defaultServer);

    // Kept for the player as "Floeclash.xml.broken"; the defaults take its place.
    write("<macro key=\"g\" text=\"gg\"/><client nick=e2e/>");
    const std::string log = load();
    EXPECT_EQ(log.rfind("Cannot read Floeclash.xml: ", 0), 0u) << log;
    EXPECT_NE(log.find("renamed to Floeclash.xml.broken"), std::string::npos) << log;
    EXPECT_EQ(read(), defaultClient + defaultServer);
}

// Every setting saved and read back into a program started afresh. The
// values differ from the defaults and from each other in at least one
// round (the choices of 0 and 1 cannot in one), so that a save or a read
// that takes one setting's value for another's comes back wrong.
TEST_F(ClientConfigFileTest, EverySettingComesBackAsSavedAfterARestart)
{
    // The rows set the client settings, then the lobby settings, then the embedded server's
    // settings.
    struct Round {
        const char *nick, *server;
        float volume, sensitivity;
        int musicMode, mouseMode;
        const char* music;
        int demoMode, lobbyMode;
        bool fullscreen, showNames;
        const char *spectatorPassword, *masterHost;
        int masterPort;
        const char *broadcast, *site;
        int maxPlayers, maxSpecs, serverMode;
        bool powerUps;
        const char *name, *port, *password, *rcon, *serverSpectatorPassword, *serverMasterHost;
        int serverMasterPort;
    };
    const Round rounds[] = {
        {"Nick1", "host1.test", 0.25f, 1.5f, 2, 1, "B.ogg", 1, 0, false, true, "watch1", "master1.test", 8081,
         "127.0.0.255", "site1.test", 6, 3, 0, true, "Rink1", "4001", "pass1", "rcon1", "spec1", "smaster1.test",
         8091},
        {"Nick2", "host2.test", 0.5f, 2.5f, 1, 2, "No Music", 0, 1, false, true, "watch2", "master2.test", 8082,
         "127.0.1.255", "site2.test", 7, 2, 1, false, "Rink2", "4002", "pass2", "rcon2", "spec2", "smaster2.test",
         8092},
        {"Nick3", "host3.test", 0.75f, 3.5f, 0, 2, "C.ogg", 0, 0, true, false, "watch3", "master3.test", 8083,
         "127.0.2.255", "site3.test", 8, 1, 1, true, "Rink3", "4003", "pass3", "rcon3", "spec3", "smaster3.test",
         8093},
    };
    // B.ogg and C.ogg must exist, or the save would replace the chosen track with the first one,
    // as the vanished-track test shows.
    addTracks({"A.ogg", "B.ogg", "C.ogg"});
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.nick);
        // The lobby values being saved come from this object. The reload goes into lobbyAfter, so
        // any matching values there can only have come from the file.
        lobby::LobbySettings lobbyBefore{r.masterHost, r.masterPort, r.broadcast, r.site};
        lobbySettings = &lobbyBefore;
        nick = r.nick;
        server = r.server;
        sounds.globalVolume = r.volume;
        game.sensitivity = r.sensitivity;
        game.musicMode = r.musicMode;
        game.mouseMode = r.mouseMode;
        game.customMusic = r.music;
        game.demoMode = r.demoMode;
        lobbyMode = r.lobbyMode;
        fullscreen = r.fullscreen;
        game.showNames = r.showNames;
        spectatorPassword = r.spectatorPassword;
        // The server keeps its player counts as 8-bit values, so the row's ints are narrowed here.
        // The values 1..8 fit.
        embedded.maxPlayers = static_cast<std::uint8_t>(r.maxPlayers);
        embedded.maxSpecs = static_cast<std::uint8_t>(r.maxSpecs);
        embedded.mode = r.serverMode;
        embedded.powerUpsEnabled = r.powerUps;
        embedded.name = r.name;
        embedded.port = r.port;
        embedded.password = r.password;
        embedded.rconPassword = r.rcon;
        embedded.spectatorPassword = r.serverSpectatorPassword;
        embedded.masterHost = r.serverMasterHost;
        embedded.masterPort = static_cast<std::uint16_t>(r.serverMasterPort);
        save();

        // A program started afresh: every setting at its default.
        lobby::LobbySettings lobbyAfter;
        lobbySettings = &lobbyAfter;
        nick = "Player";
        server.clear();
        sounds.globalVolume = 1.0f;
        game.sensitivity = 0.9f;
        game.musicMode = game.mouseMode = game.demoMode = lobbyMode = 0;
        game.customMusic.clear();
        fullscreen = game.showNames = false;
        spectatorPassword = defaultSpectatorPassword;
        // A newly built embedded server supplies the defaults to copy back. This means the values
        // found after load cannot be left over from before the save.
        cServer fresh(ServerRole::Embedded);
        embedded.maxPlayers = fresh.maxPlayers;
        embedded.maxSpecs = fresh.maxSpecs;
        embedded.mode = fresh.mode;
        embedded.powerUpsEnabled = fresh.powerUpsEnabled;
        embedded.name = fresh.name;
        embedded.port = fresh.port;
        embedded.password = fresh.password;
        embedded.rconPassword = fresh.rconPassword;
        embedded.spectatorPassword = fresh.spectatorPassword;
        embedded.masterHost = fresh.masterHost;
        embedded.masterPort = fresh.masterPort;
        // The file saved above is the only source for the values checked below.
        load();

        EXPECT_EQ(nick, r.nick);
        EXPECT_EQ(server, r.server);
        EXPECT_FLOAT_EQ(sounds.globalVolume, r.volume);
        EXPECT_FLOAT_EQ(game.sensitivity, r.sensitivity);
        EXPECT_EQ(game.musicMode, r.musicMode);
        EXPECT_EQ(game.mouseMode, r.mouseMode);
        EXPECT_EQ(game.customMusic, r.music);
        EXPECT_EQ(game.demoMode, r.demoMode);
        EXPECT_EQ(lobbyMode, r.lobbyMode);
        EXPECT_EQ(fullscreen, r.fullscreen);
        EXPECT_EQ(game.showNames, r.showNames);
        EXPECT_EQ(spectatorPassword, r.spectatorPassword);
        EXPECT_EQ(lobbyAfter.masterHost, r.masterHost);
        EXPECT_EQ(lobbyAfter.masterPort, r.masterPort);
        EXPECT_EQ(lobbyAfter.broadcast, r.broadcast);
        EXPECT_EQ(lobbyAfter.site, r.site);
        EXPECT_EQ(embedded.maxPlayers, r.maxPlayers);
        EXPECT_EQ(embedded.maxSpecs, r.maxSpecs);
        EXPECT_EQ(embedded.mode, r.serverMode);
        EXPECT_EQ(embedded.powerUpsEnabled, r.powerUps);
        EXPECT_EQ(embedded.name, r.name);
        EXPECT_EQ(embedded.port, r.port);
        EXPECT_EQ(embedded.password, r.password);
        EXPECT_EQ(embedded.rconPassword, r.rcon);
        EXPECT_EQ(embedded.spectatorPassword, r.serverSpectatorPassword);
        EXPECT_EQ(embedded.masterHost, r.serverMasterHost);
        EXPECT_EQ(embedded.masterPort, r.serverMasterPort);
    }
    lobbySettings = nullptr;
}

TEST_F(ClientConfigFileTest, SpecialCharactersGoThereAndBack)
{
    nick = "a\"&<b";
    embedded.password = "&<>\"'";
    server = "J\xf6rg";
    save();
    // All three are cleared before the load, so the values checked below must come from the file.
    // The quote, ampersand, angle brackets and apostrophe are all special in XML attributes, and
    // they come back unchanged.
    nick = server = embedded.password = "";
    load();
    EXPECT_EQ(nick, "a\"&<b");
    EXPECT_EQ(server, "J\xf6rg");
    EXPECT_EQ(embedded.password, "&<>\"'");
}

TEST_F(ClientConfigFileTest, AVanishedTrackIsReplacedByTheFirstOnSave)
{
    addTracks({"A.ogg", "B.ogg"});
    // The first pass removes B.ogg. The second replaces it with a directory of the same name. In
    // both cases the save writes A.ogg and sets bannerState to 1. The file is then put back for
    // the next pass.
    for (const bool byFolder : {false, true}) {
        game.customMusic = "B.ogg";
        std::filesystem::remove(game.musicFolder + "/B.ogg");
        if (byFolder)
            std::filesystem::create_directory(game.musicFolder + "/B.ogg");
        game.bannerState = 0;
        save();
        EXPECT_NE(clientElement().find("custommusic=\"A.ogg\""), std::string::npos) << clientElement();
        EXPECT_EQ(game.bannerState, 1);
        std::filesystem::remove(game.musicFolder + "/B.ogg");
        addTracks({"B.ogg"});
    }
    // A track that opens is kept; one that does not is replaced.
    game.customMusic = "B.ogg";
    save();
    EXPECT_NE(clientElement().find("custommusic=\"B.ogg\""), std::string::npos);
    // The fake marks this path as one that will not open, so the next save replaces the choice
    // with A.ogg.
    sounds.unplayable.insert(game.musicFolder + "/B.ogg");
    save();
    EXPECT_NE(clientElement().find("custommusic=\"A.ogg\""), std::string::npos);

    // The track playing for the choice tells, without a read of the file on
    // the main thread: kept while it opens or plays, replaced once it failed.
    sounds.unplayable.clear();
    game.customMusic = "B.ogg";
    game.playMusic();
    // headerReads is taken before the saves. It is still unchanged after them, which shows the
    // saves judged the track by the state of the one playing (openFailed), not by opening the
    // file.
    const int reads = sounds.headerReads;
    save();
    EXPECT_NE(clientElement().find("custommusic=\"B.ogg\""), std::string::npos);
    sounds.tracks.back()->openFailed = true;
    save();
    EXPECT_NE(clientElement().find("custommusic=\"A.ogg\""), std::string::npos);
    EXPECT_EQ(sounds.headerReads, reads);
    game.releaseMusic();
}

TEST_F(ClientConfigFileTest, AWriteCutShortLeavesTheOldFileWhole)
{
    const std::string old = "<macro key=\"g\" text=\"gg\"/>" + defaultClient + defaultServer;
    write(old);
    // The file size limit is set only in a forked child, so the test process can still write
    // files.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, writing past the 64-byte limit fails with an error instead of
        // killing the child. The save must then throw CL_Error, which gives exit code 7.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // A changed nick makes the new content differ from the old file, so a partial write would
        // show in the comparison below.
        nick = "somebody else";
        try {
            save();
        } catch (const CL_Error&) {
            ::_exit(7);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7); // the save reported the failure
    // The old file is longer than the 64-byte limit, yet it must survive byte for byte.
    EXPECT_EQ(read(), old);
    // No music folder exists in this test, so exactly one entry means Floeclash.xml is alone, with
    // no partial file left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

} // namespace
