#pragma once
// The client's mirror of a game: player slots, ball, mines, ids and flags,
// and the game view's settings. The login reply fills it; the game view
// keeps it up to date from the server's messages.
#include <array>
#include <cstdint>
#include <string>

#include "server/power_ups.h"

inline constexpr std::size_t playerSlotCount = 32;
inline constexpr std::uint8_t noTeam = 255; // a slot that never had a team

// One player slot; index = player id, in use while the name is not empty.
struct cPlayer {
    std::uint8_t id = 0;
    std::int16_t lives = 0;
    std::string name;
    std::uint8_t team = noTeam;     // 1..4, 0 none
    std::uint8_t teamNext = noTeam; // the team for the next game
    std::uint8_t lastDamageTeam = 0;
    float angle = 0;
    float speed = 0;
    float landingSpeed = 0;
    bool jumping = false;
    bool stunned = false;
    bool brake = false;
    bool brakeSoundStarted = false;
    bool fastSoundStarted = false;
    std::uint64_t effectUntil = 0;
    std::uint64_t deathTime = 0;
    std::uint64_t lastBounceDamageTime = 0;
    std::uint64_t landingTime = 0;
    std::uint64_t lastStunTime = UINT64_MAX; // none yet
    std::uint8_t stunCombo = 0;

    // Readies the slot for a new game or team: the per-game flags and timers
    // go back to their start; name, team, lives, angle, speed stay.
    void reset();
};

struct cBall {
    std::uint8_t team = 0; // the team in play, 0 none
    double x = 512;
    double y = 384;
    double vx = 0; // in units of 200 pixels per second
    double vy = 0;
};

// Mines, flashbangs and teleports as the server reports them.
class cPowerUps : public cPowerUpEffects {
public:
    void reset();
    // Appends a mine that is still arming.
    void addMine(std::uint8_t team, float angle);
    // Plays sound 26; arms the first mine at exactly this angle. False when
    // there is none (the sound plays anyway).
    bool armMine(float angle);
};

struct GameData {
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
    std::string customMusic;
    int bannerState = 0; // the music banner: 0 hidden, 1 starts it

    // Keeps the music going and draws its banner, once per frame of the
    // screens that show it. Music is not played yet: nothing to draw.
    void drawMusicBanner() {}
};
