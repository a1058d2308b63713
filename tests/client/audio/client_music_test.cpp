// The player's own music: choosing the next track, playing it, and the
// banner that names it.
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "client/app/scene.h"
#include "client/game_data.h"
#include "client/globals.h"
#include "tests/client/client_fakes.h"

namespace {

class MusicTest : public testing::Test {
protected:
    MusicTest()
    {
        dir = std::filesystem::temp_directory_path() /
              ("floeclash-music-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        game.musicFolder = (dir / "music").string();
        // Surface 19 is the banner, whose draws the tests look up with drawsOf(19); its width of
        // 800 is where a banner starts sliding in, at x = -800.
        graphics.surfaceWidths[19] = 800;
        graphics.fonts[2].glyphWidth = 70; // 35 at the banner's scale
    }
    ~MusicTest() override
    {
        // The destructor body runs before the members are destroyed, so the music is released
        // while the scoped sound sink, graphics and clock are still installed.
        game.releaseMusic();
        sceneManager.deleteAll();
        std::filesystem::remove_all(dir);
    }
    // Files are made in this order, so that the listing must sort them.
    void addTracks(std::initializer_list<const char*> names)
    {
        std::filesystem::create_directories(game.musicFolder);
        for (const char* name : names)
            std::ofstream(game.musicFolder + "/" + name) << "track";
    }
    // Font 2 is the one the banner's text is drawn with.
    const std::vector<fakes::FakeFont::Drawn>& texts() { return graphics.fonts[2].drawn; }

    std::filesystem::path dir;
    GameData game;
    fakes::FakeGraphics graphics;
    // Each scope is declared after the fake it installs, so it is destroyed first and never leaves
    // a destroyed fake installed.
    ScopedGraphics graphicsScope{graphics};
    fakes::RecordingSounds sounds;
    ScopedSoundSink soundScope{sounds};
    base::ManualClock clock{0};
    base::ScopedClock clockScope{clock};
};

// Only A.OGG, B.ogg and C.OGG count as tracks: the directory d.ogg and the files x.OGG.txt,
// y.ogg.ogg and z.og are skipped, since C.OGG wraps straight to A.OGG.
TEST_F(MusicTest, NextTrackFollowsTheNameOrderAndWrapsToTheFirst)
{
    addTracks({"C.OGG", "A.OGG", "B.ogg", "x.OGG.txt", "y.ogg.ogg", "z.og"});
    std::filesystem::create_directory(game.musicFolder + "/d.ogg");
    // `from` is the current choice, `to` the one expected after nextMusic(), and `wrapped` what
    // nextMusic() returns.
    struct Case {
        const char* from;
        const char* to;
        bool wrapped;
    };
    // An empty choice and "No Music" both move to the first track without reporting a wrap. A name
    // not in the folder, "gone.ogg", also moves to the first track but reports a wrap, as the last
    // track does.
    const Case cases[] = {
        {"", "A.OGG", false},        {"B.ogg", "C.OGG", false}, {"C.OGG", "A.OGG", true},
        {"No Music", "A.OGG", false}, {"gone.ogg", "A.OGG", true}, {"A.OGG", "B.ogg", false},
    };
    for (const Case& c : cases) {
        game.customMusic = c.from;
        // The banner state is cleared first, so each case shows that nextMusic() sets it to 1.
        game.bannerState = 0;
        EXPECT_EQ(game.nextMusic(), c.wrapped) << c.from;
        EXPECT_EQ(game.customMusic, c.to) << c.from;
        EXPECT_EQ(game.bannerState, 1) << c.from;
    }
    game.customMusic = "";
    std::vector<std::string> cycle;
    // Unlike nextMusic(), switchToNextTrack() puts "No Music" between the last track and the wrap
    // back to the first.
    for (int i = 0; i < 5; ++i) {
        game.switchToNextTrack();
        cycle.push_back(game.customMusic);
    }
    EXPECT_EQ(cycle, (std::vector<std::string>{"A.OGG", "B.ogg", "C.OGG", "No Music", "A.OGG"}));
}

TEST_F(MusicTest, AFolderWithoutTracksChangesNothing)
{
    // This runs once with no music folder at all and once with a folder that holds only a
    // non-track file; both must behave alike.
    for (const bool exists : {false, true}) {
        if (exists)
            addTracks({"notes.txt"});
        game.customMusic = "B.ogg";
        // With no tracks, nextMusic() reports a wrap and keeps the old name.
        EXPECT_TRUE(game.nextMusic());
        EXPECT_EQ(game.customMusic, "B.ogg");
        game.customMusic = "";
        game.switchToNextTrack();
        EXPECT_EQ(game.customMusic, "No Music");
        EXPECT_FALSE(game.musicPlaying);
    }
}

TEST_F(MusicTest, PlayingStartsAtHalfVolumeFromTheStart)
{
    addTracks({"A.ogg", "B.ogg"});
    game.customMusic = "B.ogg";
    game.playMusic();
    ASSERT_EQ(sounds.tracks.size(), 1u);
    const auto& first = *sounds.tracks[0];
    EXPECT_EQ(first.path, game.musicFolder + "/B.ogg");
    // The volume is set before play and the position after it; the recording keeps each call's
    // name in order.
    EXPECT_EQ(first.calls, (std::vector<std::string>{"volume", "play", "position"}));
    EXPECT_FLOAT_EQ(first.volume, 0.5f);
    EXPECT_EQ(first.position, 0);
    EXPECT_TRUE(game.musicPlaying);

    // A speed change reaches the track that is already playing.
    game.setMusicSpeed(1.5f);
    EXPECT_FLOAT_EQ(first.speed, 1.5f);

    // Choosing "No Music" stops the open track and opens no other.
    game.customMusic = "No Music";
    game.playMusic();
    EXPECT_TRUE(first.stopped);
    EXPECT_FALSE(game.musicPlaying);
    EXPECT_EQ(sounds.tracks.size(), 1u); // nothing opened
}

TEST_F(MusicTest, ATrackThatCannotBePlayedGivesWayOnce)
{
    addTracks({"A.ogg", "B.ogg"});
    // This directory's name sorts after B.ogg, so it is never reached by giving way from B.
    std::filesystem::create_directory(game.musicFolder + "/a0.ogg");
    // B fails to open, so playMusic() gives way to the folder's first track, A.ogg.
    sounds.unplayable.insert(game.musicFolder + "/B.ogg");
    game.customMusic = "B.ogg";
    game.playMusic();
    EXPECT_EQ(sounds.lastTrack(), "A.ogg");
    EXPECT_TRUE(game.musicPlaying);

    // A folder named like a track is never opened.
    game.customMusic = "a0.ogg";
    game.playMusic();
    for (const auto& track : sounds.tracks)
        EXPECT_NE(track->path, game.musicFolder + "/a0.ogg");

    // When the first track fails too, silence.
    sounds.unplayable.insert(game.musicFolder + "/A.ogg");
    // Starting from no choice with A unplayable, the first track fails as well, and nothing more
    // is tried.
    game.customMusic = "";
    const std::size_t opened = sounds.tracks.size();
    game.playMusic();
    EXPECT_FALSE(game.musicPlaying);
    EXPECT_EQ(sounds.tracks.size(), opened);
}

TEST_F(MusicTest, TheBannerSlidesInHoldsAndSlidesOut)
{
    addTracks({"B.ogg"});
    game.customMusic = "B.ogg";
    game.playMusic();
    game.bannerState = 1;
    struct Step {
        std::uint64_t t;
        std::optional<int> x; // nothing: hidden
    };
    // The banner is 150 wide, and x moves one pixel per millisecond. It slides in from -800 to
    // -800 + 150 = -650 at 150 ms, and holds there through 1152 ms. It then slides out: 1227 -
    // 1152 = 75 gives -725, and by 1303 ms it has gone past -800 and is hidden.
    const Step steps[] = {{0, -800},    {75, -725},   {150, -650}, {151, -650},
                          {1152, -650}, {1227, -725}, {1303, std::nullopt}};
    for (const Step& s : steps) {
        clock.set(s.t);
        graphics.clear();
        game.drawMusicBanner();
        const auto draws = graphics.drawsOf(19);
        if (!s.x) {
            EXPECT_TRUE(draws.empty()) << s.t;
            EXPECT_EQ(game.bannerState, 0);
            continue;
        }
        ASSERT_EQ(draws.size(), 1u) << s.t;
        EXPECT_EQ(draws[0].x, *s.x) << s.t;
        EXPECT_EQ(draws[0].y, 595) << s.t;
        const auto* text = graphics.fonts[2].find("B");
        ASSERT_TRUE(text) << s.t;
        // The text sits at the banner's x minus its width plus 810; at t = 0 this is -800 - 150 +
        // 810 = -140.
        EXPECT_EQ(text->x, *s.x - 150 + 810);
        EXPECT_EQ(text->y, 620);
        EXPECT_EQ(text->colour, 0xAFFFFFFFu);
    }
    EXPECT_EQ(game.bannerWidth, 150);
}

// A banner wider than 800 stops sliding in at x = 0, not at -800 + 1025, and slides out over its
// full width, 1025 ms.
TEST_F(MusicTest, AWideBannerHoldsAtTheEdgeAndSlidesOutByItsWidth)
{
    const std::string name = std::string(900 / 35 + 1, 'L') + ".ogg"; // 26 x 35 + 115 = 1025
    addTracks({name.c_str()});
    game.customMusic = name;
    game.playMusic();
    game.bannerState = 1;
    clock.set(10000);
    game.drawMusicBanner();
    EXPECT_EQ(game.bannerWidth, 1025);
    EXPECT_EQ(game.bannerX, -800);
    clock.set(10800);
    game.drawMusicBanner();
    EXPECT_EQ(game.bannerX, 0);
    clock.set(10801);
    game.drawMusicBanner(); // holds
    clock.set(11802);
    game.drawMusicBanner(); // slides out from the edge
    EXPECT_EQ(game.bannerX, 0);
    clock.set(11802 + 500);
    game.drawMusicBanner();
    EXPECT_EQ(game.bannerX, -500);
    // At x = -500 the text is at -500 - 1025 + 810 = -715.
    EXPECT_EQ(graphics.fonts[2].drawn.back().x, -500 - 1025 + 810);
    clock.set(11802 + 1025);
    game.drawMusicBanner();
    // At exactly the banner's width the slide-out is still in state 4; one millisecond later the
    // state returns to 0.
    EXPECT_EQ(game.bannerState, 4);
    EXPECT_EQ(game.bannerX, -1025);
    clock.set(11802 + 1026);
    game.drawMusicBanner();
    EXPECT_EQ(game.bannerState, 0);
}

TEST_F(MusicTest, NoMusicSaysOffAndSilenceDrawsNothingButGoesOn)
{
    game.customMusic = "No Music";
    game.bannerState = 1;
    game.drawMusicBanner();
    EXPECT_EQ(game.bannerWidth, 175);
    ASSERT_TRUE(graphics.fonts[2].find("off"));

    graphics.clear();
    // At zero global volume, the banner's states still advance with the clock (1 to 2 by 500 ms, 2
    // to 3 by 700 ms), but nothing is drawn.
    sounds.globalVolume = 0;
    game.bannerState = 1;
    clock.set(500);
    game.drawMusicBanner();
    EXPECT_EQ(game.bannerState, 2);
    EXPECT_TRUE(graphics.calls.empty());
    EXPECT_TRUE(texts().empty());
    clock.set(700);
    game.drawMusicBanner();
    EXPECT_EQ(game.bannerState, 3);
    EXPECT_TRUE(graphics.calls.empty());

    // No choice yet: nothing at all.
    game.customMusic = "";
    // With no choice made, the state stays at 1 and no track is opened.
    game.bannerState = 1;
    game.drawMusicBanner();
    EXPECT_EQ(game.bannerState, 1);
    EXPECT_TRUE(sounds.tracks.empty());
}

// Counts how often a folder is opened to be listed.
class ListingCounter {
public:
    // The watch is non-blocking, so the read loop in count() ends as soon as the queued events are
    // drained.
    explicit ListingCounter(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK))
    {
        // Closes too: the events alternate, so that none is merged with the one before.
        EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    }
    ~ListingCounter() { ::close(fd_); }
    int count()
    {
        // The buffer is aligned for inotify_event, because events are read in place through a
        // cast.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                // Only opens of the watched directory itself are counted: those carry the
                // directory flag and no name. Opens of files inside it carry a name.
                if ((event->mask & IN_OPEN) && (event->mask & IN_ISDIR) && event->len == 0)
                    ++listings_;
                // Each event is its fixed header followed by `len` bytes of name.
                p += sizeof(inotify_event) + event->len;
            }
        // The count accumulates over calls, so each call returns the total so far.
        return listings_;
    }

private:
    int fd_;
    int listings_ = 0;
};

// Frames of 20 ms until `endMs`; each track opened ends at once when `silent`.
void runFrames(GameData& game, fakes::RecordingSounds& sounds, base::ManualClock& clock, std::uint64_t endMs,
               bool silent)
{
    // The clock moves 20 ms after each frame. With endMs = 20001, the last frame runs at 20000.
    for (; clock.nowMs() < endMs; clock.advance(20)) {
        game.drawMusicBanner();
        if (silent)
            for (const auto& track : sounds.tracks)
                track->playing = false;
    }
}

// Tracks that cannot be opened, or that end as soon as they start, are tried
// once per 5 s, each try listing the folder twice at most; a change of track
// tries at once.
TEST_F(MusicTest, TracksThatGiveNoSoundAreTriedOncePerPause)
{
    addTracks({"A.ogg", "B.ogg"});
    // This runs once with tracks that open but end at once, and once with tracks that fail to
    // open.
    for (const bool opens : {false, true}) {
        SCOPED_TRACE(opens ? "tracks that end at once" : "tracks that cannot be opened");
        sounds.unplayable.clear();
        if (!opens)
            sounds.unplayable = {game.musicFolder + "/A.ogg", game.musicFolder + "/B.ogg"};
        // The music, its start time, the asked list and the clock are reset, so that the second
        // run starts fresh.
        game.releaseMusic();
        game.musicStartedMs.reset();
        game.customMusic = "B.ogg";
        sounds.asked.clear();
        clock.set(0);
        ListingCounter listings(game.musicFolder);
        runFrames(game, sounds, clock, 20001, true); // tries at 0, 5, 10, 15 and 20 s
        // A failed open gives way from B to A within the same try, so each of the 5 tries asks
        // twice, making 10. Tracks that open ask once per try, making 5. The folder listings
        // follow the same counts.
        EXPECT_EQ(sounds.asked.size(), opens ? 5u : 10u);
        EXPECT_EQ(listings.count(), opens ? 5 : 10);
        EXPECT_FALSE(game.musicPlaying && sounds.tracks.back()->playing);

        const std::size_t asked = sounds.asked.size();
        clock.set(20000 + 4999); // 4,999 ms after the last try
        game.drawMusicBanner();
        EXPECT_EQ(sounds.asked.size(), asked);
        // A change of track does not wait out the pause.
        game.switchToNextTrack();
        EXPECT_GT(sounds.asked.size(), asked);
    }

    // A track that sounds for 5 s is followed at the next frame.
    sounds.unplayable.clear();
    game.customMusic = "A.ogg";
    game.playMusic();
    clock.advance(5000);
    sounds.tracks.back()->playing = false;
    game.drawMusicBanner();
    EXPECT_EQ(sounds.lastTrack(), "B.ogg");
    EXPECT_TRUE(sounds.tracks.back()->playing);
}

// A track is opened off the main thread: one that turns out not to open after
// its start gives way to the first track of the folder at the next frame, as
// one that fails at once does; the one in its place gives way no further.
TEST_F(MusicTest, ATrackFoundBrokenAfterItsStartGivesWayOnce)
{
    addTracks({"A.ogg", "B.ogg"});
    game.customMusic = "B.ogg";
    game.playMusic();
    ASSERT_EQ(sounds.lastTrack(), "B.ogg");
    // The track turns out not to open after playMusic() has already returned.
    sounds.tracks.back()->openFailed = true;
    clock.advance(20);
    game.drawMusicBanner();
    EXPECT_EQ(game.customMusic, "A.ogg");
    ASSERT_EQ(sounds.lastTrack(), "A.ogg");
    // The replacement starts with the same order of calls as any first start.
    EXPECT_EQ(sounds.tracks.back()->calls, (std::vector<std::string>{"volume", "play", "position"}));
    EXPECT_TRUE(game.musicPlaying);

    // The replacement fails as well; over the next 10 frames (200 ms) it does not give way again,
    // and no new track is opened.
    sounds.tracks.back()->openFailed = true;
    const std::size_t opened = sounds.tracks.size();
    for (int frame = 0; frame < 10; ++frame) {
        clock.advance(20);
        game.drawMusicBanner();
    }
    EXPECT_EQ(sounds.tracks.size(), opened);
    clock.set(5000); // the pause after a start that gave no sound
    game.drawMusicBanner();
    EXPECT_EQ(sounds.lastTrack(), "B.ogg");
}

// StubScene is a scene whose methods all just succeed; it fills the scene manager's slots so that
// the banner can see which screens are current.
class StubScene : public cScene {
public:
    bool init() override { return true; }
    bool deinit() override { return true; }
    bool frame() override { return true; }
    bool connectInput() override { return true; }
};

TEST_F(MusicTest, TheBannerRowFollowsTheScreen)
{
    sceneManager.addScene(sceneid::login, new StubScene);
    sceneManager.addScene(sceneid::game, new StubScene);
    sceneManager.addScene(sceneid::team, new StubScene);
    sceneManager.addScene(sceneid::options, new StubScene);
    struct Case {
        int current, background;
        const char* chat;
        int row;
    };
    // The banner row follows the screen. The game screen uses 680, as does the team screen over
    // the game. Typed chat text raises it to 640. The options screen over login uses 625, and
    // login alone 595.
    const Case cases[] = {
        {sceneid::game, sceneid::none, "", 680},      {sceneid::team, sceneid::game, "", 680},
        {sceneid::game, sceneid::none, "hello", 640}, {sceneid::options, sceneid::login, "", 625},
        {sceneid::login, sceneid::none, "", 595},
    };
    // "No Music" draws a banner without needing any track file.
    game.customMusic = "No Music";
    for (const Case& c : cases) {
        sceneManager.setCurrent(c.current);
        sceneManager.setBackground(c.background);
        game.chatInput = c.chat;
        game.bannerState = 1;
        graphics.clear();
        game.drawMusicBanner();
        const auto draws = graphics.drawsOf(19);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].y, c.row) << c.current << " " << c.background;
    }
}

TEST_F(MusicTest, WhenATrackEndsTheNextStartsAtTheNextFrame)
{
    addTracks({"A.ogg", "B.ogg"});
    game.customMusic = "A.ogg";
    game.playMusic();
    // The banner starts hidden, so any banner that appears later comes from the track change.
    game.bannerState = 0;
    game.drawMusicBanner();
    clock.set(180000);
    sounds.tracks.back()->playing = false; // the track ends after three minutes
    graphics.clear();
    game.drawMusicBanner();
    EXPECT_EQ(sounds.lastTrack(), "B.ogg");
    EXPECT_TRUE(game.musicPlaying);
    // Starting the next track sets the banner to state 1, but nothing is drawn in the frame that
    // started it.
    EXPECT_EQ(game.bannerState, 1);
    EXPECT_TRUE(graphics.calls.empty());
    game.drawMusicBanner();
    // The banner is drawn from the following frame on.
    EXPECT_EQ(graphics.drawsOf(19).size(), 1u);
}

} // namespace
