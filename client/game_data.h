#pragma once
// The client's mirror of a game: player slots, ball, mines, ids and flags,
// and the game view's settings. The login reply fills it; the game view
// keeps it up to date from the server's messages.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "client/audio/music_track.h"
#include "client/audio/sound_session.h"
#include "client/game/particles.h"
#include "net/session.h"
#include "protocol/power_up_items.h"

inline constexpr std::size_t playerSlotCount = 32;
inline constexpr std::uint8_t noTeam = 255; // a slot that never had a team
inline constexpr const char* noMusic = "No Music";

// Whether a music choice read from outside can stand: "", "No Music" or the
// name of a track file (no folder part).
bool isMusicChoice(const std::string& name);
// A track file's name: at least four characters, ".OGG" (any case) first
// found in its last four.
bool isTrackName(const std::string& name);

class cClientDemo;
class cSceneMain;
struct GameData;

// A clock reading that may be unset: every test of a time window on an unset
// moment fails.
using Moment = std::optional<std::uint64_t>;

// One player slot; index = player id, in use while the name is not empty.
struct cPlayer {
    std::uint8_t id = 0;
    std::uint8_t damagedByTeam = 0; // colours the damage lightning and flash
    std::int16_t lives = 0;
    std::string name;
    std::uint8_t team = noTeam;     // 1..4, 0 none
    std::uint8_t teamNext = noTeam; // the team for the next game
    std::uint8_t lastDamageTeam = 0;
    float angle = 0; // degrees, not wrapped
    float speed = 0; // the angle moves by speed x 10 degrees per second
    float jumpHeight = 0;
    float jumpTime = 0; // ms since the jump began
    float landingSpeed = 0;
    bool jumping = false;
    bool stunned = false;
    bool brake = false;
    bool motionSoundReady = false;
    bool brakeSoundStarted = false;
    bool fastSoundStarted = false;
    std::uint64_t jumpStart = 0;
    std::uint64_t jumpEnd = 0;
    std::uint64_t effectUntil = 0; // lightning is drawn while the clock is before it
    Moment deathTime;
    Moment lastBounceDamageTime;
    Moment landingTime;
    int powerUp = 0; // 0 none, 1 teleport, 2 mine, 3 flashbang
    Moment lastStunTime;
    std::uint8_t stunCombo = 0;
    int shakeX = 0;
    int shakeY = 0;
    SoundSession motionSound;
    SoundSession brakeSound;
    SoundSession fastSound;
    int flashRect[4] = {0, 0, 0, 0};
    std::uint64_t flashRectUntil = 0;

    // Readies the slot for a new game or team: the per-game flags and timers
    // go back to their start and the motion sound (re)starts silent; name,
    // team, lives, angle, speed and the power-up stay.
    void reset();
    // The part of reset that leaves the sounds alone.
    void clearGameState();
    // Draws the paddle with its effects, sounds and lives arc.
    void draw(cSceneMain& scene);
    // One frame of the damage lightning from the centre to the paddle.
    void drawLightning(cSceneMain& scene);
    // Sparks at both ends of the paddle (and inside it when `inner`).
    void emitSparks(cSceneMain& scene, int count, float speed, int dx, int dy, bool fixedDirection, bool inner);
};

struct cBall {
    std::uint8_t team = 0; // the team in play, 0 none
    bool onFire = false;   // the team in play reached 5 points
    std::int16_t points = 0;
    double x = 512;
    double y = 384;
    double vx = 0; // in units of 200 pixels per second
    double vy = 0;
    cExplosionParticles trail;

    // One step of dt seconds along the velocity; in music mode 1 the music's
    // speed follows the ball's.
    void update(double dt, const cClientDemo& replay, GameData& game);
    // Where the ball's course leaves the paddle ring, in degrees with y up,
    // [0, 360); not a number for a ball at rest. `distance` is the ball's
    // distance from the centre.
    double getExitAngle(int& distance) const;
    void draw(cSceneMain& scene);
};

// Mines, flashbangs and teleports as the server reports them, with the
// handlers of the six power-up messages and the mines and flashes drawn over
// the game view.
class cPowerUps : public cPowerUpEffects {
public:
    // Outside input never grows the lists past these (a Login carries at most
    // 255 mines; a flashbang costs 3 of at most 10 points).
    static constexpr std::size_t maxMines = 255;
    static constexpr std::size_t maxFlashbangs = 32;

    // Empties the lists and takes every slot's power-up.
    void reset();
    // Appends a mine that is still arming; nothing when the list is full.
    void addMine(std::uint8_t team, float angle);
    // Plays sound 26; arms the first mine at exactly this angle. False when
    // there is none (the sound plays anyway).
    bool armMine(float angle);

    // Counts the flashbangs down by the wall-clock time since the last call;
    // the first call only notes the time. Once per frame.
    void update();
    // The mines on the ring; armed ones only to their own team, spectators
    // and replays.
    void drawMines();
    // A white fill over the screen for every flashbang, fading as it runs out.
    void drawFlash();

    // Message handlers; `from` is never read (replay records have none).
    void onRecivePowerUpBought(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onRecivePowerUpUsed(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onReciveFlashbang(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onReciveTeleport(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onReciveMine(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onReciveMineExplosion(const net::Bytes& payload, const net::ConnectionHandle& from);

    cSceneMain* scene = nullptr;                             // set by the game view; not owned
    std::optional<std::uint64_t> lastUpdateTime;             // unset until the first update
    std::array<cPlayer, playerSlotCount>* players = nullptr; // the slots reset clears

private:
    std::array<Placement, 2 * maxMines> mineDraws_{}; // each mine and its ring
};

struct GameData {
    GameData() { powerUps.players = &players; }
    GameData(const GameData&) = delete;
    GameData& operator=(const GameData&) = delete;

    std::array<cPlayer, playerSlotCount> players;
    cBall ball;
    cPowerUps powerUps;
    std::uint8_t adminId = 255;
    bool gameOver = false;
    bool gameRunning = false;
    std::uint8_t myId = 0;
    bool firstDamageAnnounced = false; // somebody lacked lives when the game was joined
    bool requestStateOnce = false;     // ask the server for Ball and Scores at the next update
    bool spectatorClient = false;

    // Settings the configuration may change.
    int musicMode = 0;   // 0 none, 1 the music follows the ball's speed, 2 the own paddle's
    int mouseMode = 0;   // 0 X-axis, 1 X-axis inverted, 2 circle movements
    float sensitivity = 0;
    int demoMode = 0;    // 1 records every game
    bool showNames = false;
    std::map<char, std::string> chatMacros; // by key, 'A' to 'Z' for letters
    std::string chatInput;                  // the chat line being typed

    // The player's own music: tracks from a folder, one after the other, and
    // the banner that names each new one.
    std::string musicFolder = "music";
    std::string customMusic; // "", "No Music" or the name of a track file
    bool musicPlaying = false;
    std::unique_ptr<MusicTrack> musicTrack;
    std::string musicTrackChoice; // the choice musicTrack was started for
    // When a track was last started (or tried), for the pause after a track
    // that ends, or fails, within a few seconds of its start.
    std::optional<std::uint64_t> musicStartedMs;
    // The track started may still give way to the first of the folder when
    // it turns out not to open (once for each start).
    bool musicMayGiveWay = false;
    int bannerState = 0; // 0 hidden, 1 starts it, 2 slides in, 3 holds, 4 slides out
    std::int64_t bannerX = 0;
    std::uint64_t bannerTimer = 0; // clock time at which the current phase ends
    int bannerWidth = 0;

    // Moves the choice to the next track file of the folder (the first when
    // nothing or "No Music" is chosen); true when it started again from the
    // first track. Restarts the banner.
    bool nextMusic();
    // Stops the current track and starts the chosen one from its beginning;
    // one that cannot be played gives way to the next track once.
    void playMusic();
    // The next track, after the last one "No Music", then the first again.
    void switchToNextTrack();
    // Keeps the music going and draws its banner, once per frame of the
    // screens that show it.
    void drawMusicBanner();
    // The playing track's speed and pitch; 1.0 is as recorded.
    void setMusicSpeed(float factor);
    // The speed last set on the playing track; 1.0 when none plays.
    float musicSpeed() const;
    // Keeps the choice when it still names a track that opens (the track
    // started for it, if any, tells; else its headers are read); else the
    // next track takes its place.
    void checkMusicChoice();
    // Stops and releases the track (before the sound output goes).
    void releaseMusic();

private:
    // Opens the chosen track and starts it; false when it cannot be opened.
    bool startChosenTrack();
    // In place of a track that cannot be opened: the first of the folder.
    void giveWayToFirstTrack();
};
