#include "client/game_data.h"

#include "client/sound_sink.h"

namespace {

constexpr int mineArmedSound = 26;

} // namespace

void cPlayer::reset()
{
    brakeSoundStarted = false;
    fastSoundStarted = false;
    teamNext = 0;
    jumping = false;
    stunned = false;
    brake = false;
    effectUntil = 0;
    deathTime = 0;
    lastBounceDamageTime = 0;
    landingTime = 0;
    lastDamageTeam = 0;
    landingSpeed = 0;
    lastStunTime = UINT64_MAX;
    stunCombo = 0;
}

void cPowerUps::reset()
{
    mines.clear();
    flashbangs.clear();
    teleports.clear();
}

void cPowerUps::addMine(std::uint8_t team, float angle) { mines.push_back(cMine{team, angle, 0}); }

bool cPowerUps::armMine(float angle)
{
    sounds().play(mineArmedSound);
    for (cMine& mine : mines) {
        if (mine.angle == angle) {
            mine.armed = 1;
            return true;
        }
    }
    return false;
}
