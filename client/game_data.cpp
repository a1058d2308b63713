/*
 * Resets player slots and the power-up lists between games. A slot's motion sound is created once,
 * looping at speed 0; later resets only play it again at speed 0, so the slot keeps a single
 * session.
 */
#include "client/game_data.h"

#include "client/audio/sound_sink.h"

namespace {

constexpr int mineArmedSound = 26;
constexpr int motionSoundId = 21;
constexpr float motionVolume = 0.35f;

} // namespace

void cPlayer::reset()
{
    brakeSoundStarted = false;
    fastSoundStarted = false;
    if (motionSoundReady) {
        motionSound.play();
        motionSound.setSpeedFactor(0);
    } else {
        motionSound = sounds().play(motionSoundId);
        motionSound.setVolume(motionVolume);
        motionSound.setSpeedFactor(0);
        motionSound.setLooping(true);
        motionSoundReady = true;
    }
    clearGameState();
}

void cPlayer::clearGameState()
{
    brakeSoundStarted = false;
    fastSoundStarted = false;
    teamNext = 0;
    jumping = false;
    stunned = false;
    brake = false;
    effectUntil = 0;
    deathTime.reset();
    lastBounceDamageTime.reset();
    landingTime.reset();
    lastDamageTeam = 0;
    landingSpeed = 0;
    lastStunTime.reset();
    stunCombo = 0;
}

void cPowerUps::reset()
{
    mines.clear();
    flashbangs.clear();
    teleports.clear();
    // GameData's constructor sets players; a cPowerUps without it only empties its lists.
    if (players)
        for (cPlayer& slot : *players)
            slot.powerUp = 0;
}

void cPowerUps::addMine(std::uint8_t team, float angle)
{
    // Mines beyond maxMines are dropped without notice.
    if (mines.size() < maxMines)
        mines.push_back(cMine{team, angle, 0});
}

bool cPowerUps::armMine(float angle)
{
    sounds().play(mineArmedSound);
    for (cMine& mine : mines) {
        // Angles are compared exactly, so a mine matches only the very value it was added with;
        // only the first match is armed.
        if (mine.angle == angle) {
            mine.armed = 1;
            return true;
        }
    }
    return false;
}
