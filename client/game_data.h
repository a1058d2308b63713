#pragma once
// The client's mirror of a game: player slots, ball, mines, ids and flags,
// and the game view's settings. The login reply fills it; the game view
// keeps it up to date from the server's messages.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "client/game/particles.h"
#include "client/sound_session.h"
#include "server/power_ups.h"

inline constexpr std::size_t playerSlotCount = 32;
inline constexpr std::uint8_t noTeam = 255; // a slot that never had a team

class cClientDemo;
class cSceneMain;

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

    // One step of dt seconds along the velocity.
    void update(double dt, const cClientDemo& replay);
    // Where the ball's course leaves the paddle ring, in degrees with y up,
    // [0, 360); not a number for a ball at rest. `distance` is the ball's
    // distance from the centre.
    double getExitAngle(int& distance) const;
    void draw(cSceneMain& scene);
};

// Mines, flashbangs and teleports as the server reports them.
class cPowerUps : public cPowerUpEffects {
public:
    // Empties the lists and takes every slot's power-up.
    void reset();
    // Appends a mine that is still arming.
    void addMine(std::uint8_t team, float angle);
    // Plays sound 26; arms the first mine at exactly this angle. False when
    // there is none (the sound plays anyway).
    bool armMine(float angle);

    std::array<cPlayer, playerSlotCount>* players = nullptr; // the slots reset clears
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
    int musicMode = 0;
    int mouseMode = 0;
    float sensitivity = 0;
    std::map<char, std::string> chatMacros; // by key, 'A' to 'Z' for letters
    std::string customMusic;
    int bannerState = 0; // the music banner: 0 hidden, 1 starts it

    // Music is not played yet: the choice moves to the next track of an
    // empty folder, which starts again from the first (true), and nothing plays.
    bool nextMusic() { return true; }
    void playMusic() {}

    // Keeps the music going and draws its banner, once per frame of the
    // screens that show it. Music is not played yet: nothing to draw.
    void drawMusicBanner() {}
};
