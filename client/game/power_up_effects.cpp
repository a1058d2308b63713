// Power-ups in the game view: the six messages that mirror the server's
// power-ups, the mines and flashes drawn over the arena, and the key that
// buys and uses them.
#include <algorithm>
#include <cmath>
#include <span>

#include "base/clock.h"
#include "base/log.h"
#include "base/peer_log.h"
#include "client/audio/sound_sink.h"
#include "client/game/game_link.h"
#include "client/game/scene_main.h"
#include "client/game/screen_point.h"
#include "client/game_data.h"
#include "client/replays/demo.h"
#include "protocol/message_records.h"
#include "server/server.h"

namespace {

// The radius of the circle the paddles move on, which mines and blasts share.
constexpr double ringRadius = 356;
constexpr double lightningOffset = 6.666666666666667; // degrees from the paddle's centre
constexpr int mineTexture = 39;
constexpr int armedMineTexture = 40;
constexpr int teleportSound = 22;
constexpr int boughtSound = 23;
constexpr int mineLaidSound = 24;
constexpr int explosionSound = 25;
constexpr int flashbangSound = 27;
constexpr int firstDamageAnnouncement = 33;
// A flash lasts 1000 ms for its thrower and 7500 ms for everyone else, counted down by update().
constexpr std::int32_t ownFlashMs = 1000;
constexpr std::int32_t otherFlashMs = 7500;
constexpr Rect wholeScreen{0, 0, 1024, 768};
constexpr const char* refusedText = "The server refused the power-up";
constexpr const char* noPointsText = "Not enough points";
constexpr const char* switchedOffText = "Power-ups are off on this server";

} // namespace

void cPowerUps::onRecivePowerUpBought(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = scene->read<msg::PowerUpBought>(payload);
    // Unreadable messages and player ids outside the slots are dropped before anything changes.
    if (!m || m->id >= playerSlotCount)
        return;
    base::logPeerf(from.address(), "onRecivePowerUpBought player:%d, powerup:%d\n", m->id, m->powerUp);
    GameData& game = scene->game;
    // The own purchase has been answered, so a refusal pending or shown for it is withdrawn.
    if (m->id == game.myId)
        scene->powerUpAnswered();
    game.players[m->id].powerUp = m->powerUp;
    // The ball's points become what the server reports; when they reach zero, the ball belongs to
    // no team.
    game.ball.points = m->points;
    if (m->points == 0)
        game.ball.team = 0;
    sounds().play(boughtSound);
}

void cPowerUps::onRecivePowerUpUsed(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = scene->read<msg::PowerUpUsed>(payload);
    if (!m || m->id >= playerSlotCount)
        return;
    base::logPeerf(from.address(), "onRecivePowerUpUsed player:%d, powerup:%d\n", m->id, m->powerUp);
    if (m->id == scene->game.myId)
        scene->powerUpAnswered();
    // The power-up stays until the server reports no uses left.
    if (m->usesLeft == 0)
        scene->game.players[m->id].powerUp = 0;
}

void cPowerUps::onReciveFlashbang(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = scene->read<msg::Flashbang>(payload);
    if (!m || m->thrower >= playerSlotCount)
        return;
    base::logPeerf(from.address(), "onReciveFlashbang player:%d, flash:%d\n", m->thrower, m->on);
    // 1 adds a flash and 0 removes the thrower's first one; any other value is ignored.
    if (m->on == 1) {
        // A full list makes room by dropping a flash that has faded out.
        if (flashbangs.size() >= maxFlashbangs) {
            const auto faded = std::find_if(flashbangs.begin(), flashbangs.end(),
                                            [](const cFlashbang& f) { return f.timeLeft <= 0; });
            // With the list full and nothing faded, the new flash is dropped and no sound plays.
            if (faded == flashbangs.end())
                return;
            flashbangs.erase(faded);
        }
        const std::int32_t duration = m->thrower == scene->game.myId ? ownFlashMs : otherFlashMs;
        flashbangs.push_back(cFlashbang{duration, 0, m->thrower});
        sounds().play(flashbangSound);
    } else if (m->on == 0) {
        const auto it = std::find_if(flashbangs.begin(), flashbangs.end(),
                                     [&](const cFlashbang& f) { return f.thrower == m->thrower; });
        if (it != flashbangs.end())
            flashbangs.erase(it);
    }
}

void cPowerUps::onReciveTeleport(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = scene->read<msg::Teleport>(payload);
    if (!m || m->id >= playerSlotCount)
        return;
    base::logPeerf(from.address(), "onReciveTeleport player:%d, phase:%d, pos:%f\n", m->id, m->phase,
                   static_cast<double>(m->angle));
    // Only phase 2 moves the paddle: it lands at the new angle and stands still. Other phases are
    // only logged.
    if (m->phase != 2)
        return;
    cPlayer& p = scene->game.players[m->id];
    p.angle = m->angle;
    p.speed = 0;
    sounds().play(teleportSound);
}

void cPowerUps::onReciveMine(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = scene->read<msg::Mine>(payload);
    if (!m)
        return;
    base::logPeerf(from.address(), "onReciveMine team:%d, active:%d angle:%f\n", m->team, m->armed,
                   static_cast<double>(m->angle));
    const float angle = m->angle;
    // Mines are told apart by their exact angle. A "laid" message for an angle already listed adds
    // a second mine there.
    if (m->armed == 0) {
        if (mines.size() >= maxMines)
            return;
        mines.push_back(cMine{m->team, angle, 0});
        sounds().play(mineLaidSound);
    } else if (m->armed == 1) {
        const bool known = std::any_of(mines.begin(), mines.end(), [&](const cMine& k) { return k.angle == angle; });
        if (!known && mines.size() >= maxMines)
            return;
        // A mine armed without a "laid" message first is added and then armed, unless the list is
        // full.
        if (!armMine(angle)) {
            mines.push_back(cMine{m->team, angle, 1});
            armMine(angle);
        }
    }
}

void cPowerUps::onReciveMineExplosion(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = scene->read<msg::MineExplosion>(payload);
    if (!m || m->id >= playerSlotCount)
        return;
    base::logPeerf(from.address(), "onReciveMineExplosion player:%d\n", m->id);
    cSceneMain& s = *scene;
    cPlayer& victim = s.game.players[m->id];
    victim.lives = m->lives;
    victim.angle = m->angle;
    victim.speed = m->speed;
    sounds().play(explosionSound);
    // The flag lives in the game data, so the announcement plays once per game, not per explosion.
    if (!s.game.firstDamageAnnounced) {
        s.announce(firstDamageAnnouncement);
        s.game.firstDamageAnnounced = true;
    }
    const Point blast = ringPoint(m->mineAngle, ringRadius);
    s.ringParticles.explode(blast.x, blast.y, 1);
    // A ring of 36 lightning particles, 10 degrees apart, at each end of the paddle (72 in all),
    // then 600 sparks in every direction.
    for (double end : {victim.angle - lightningOffset, victim.angle + lightningOffset}) {
        const Point at = ringPoint(end, ringRadius);
        for (int direction = 0; direction < 360; direction += 10)
            s.lightningParticles.emit(1, at.x, at.y, direction);
    }
    victim.emitSparks(s, 100, 8.88f, 0, 0, true, false);
    const float mineAngle = m->mineAngle;
    const auto mine = std::find_if(mines.begin(), mines.end(), [&](const cMine& k) { return k.angle == mineAngle; });
    // Only a known mine credits its team with the damage and leaves the list. An unknown angle
    // still shows the blast.
    if (mine != mines.end()) {
        victim.lastDamageTeam = mine->team;
        mines.erase(mine);
    }
}

void cPowerUps::update()
{
    const std::uint64_t now = base::nowMs();
    // The first call only notes the time, so flashes start fading from the second call on.
    if (!lastUpdateTime) {
        lastUpdateTime = now;
        return;
    }
    // A clock reading earlier than the last one counts as no time passed.
    const std::int64_t elapsed = std::max<std::int64_t>(static_cast<std::int64_t>(now - *lastUpdateTime), 0);
    lastUpdateTime = now;
    for (cFlashbang& f : flashbangs)
        f.timeLeft = static_cast<std::int32_t>(std::max<std::int64_t>(f.timeLeft - elapsed, 0));
}

void cPowerUps::drawMines()
{
    const cSceneMain& s = *scene;
    // The modulo keeps an out-of-range own id inside the player array.
    const std::uint8_t ownTeam = s.game.players[s.game.myId % playerSlotCount].team;
    // Spectators (team 0) and replays see every armed mine; players see only their own team's
    // armed mines.
    const bool seesArmed = ownTeam == 0 || s.replayPlaying();
    // Handed over together: each mine and its ring are two surfaces.
    std::size_t count = 0;
    for (const cMine& mine : mines) {
        if (mine.armed && !seesArmed && mine.team != ownTeam)
            continue;
        // Each mine needs up to two placements. Mines that would not fit in mineDraws_ are left
        // out.
        if (count + 2 > mineDraws_.size())
            break;
        const Point at = ringPoint(mine.angle, ringRadius);
        mineDraws_[count++] = {mineTexture, at.x - 12, at.y - 12, 0xFFFFFFFF};
        if (mine.armed)
            mineDraws_[count++] = {armedMineTexture, at.x - 16, at.y - 16, 0xFFFF0000};
    }
    if (count > 0)
        graphics().drawPlacements(std::span(mineDraws_.data(), count));
}

void cPowerUps::drawFlash()
{
    const cSceneMain& s = *scene;
    const std::uint8_t ownTeam = s.game.players[s.game.myId % playerSlotCount].team;
    const bool replay = s.replayPlaying();
    // White over white: the flashes one over the other leave as much of the
    // picture as one fill of their combined alpha, which costs one pass over
    // the screen however many flashes there are; a faded flash adds nothing.
    double through = 1.0; // the share of the picture that shows through
    for (const cFlashbang& f : flashbangs) {
        const std::uint8_t throwerTeam = s.game.players[f.thrower % playerSlotCount].team;
        // An opponent's flash stays fully white longer; every other one fades
        // from a fifth of its milliseconds, both held at fully white.
        const bool opponent = throwerTeam != ownTeam && ownTeam != 0 && !replay;
        // At rate 0.2, an own 1000 ms flash starts at alpha 200. Another's 7500 ms flash is capped
        // at 255 until fewer than 1275 ms are left. An opponent's flash, at about 0.0933, stays
        // fully white until about 2732 ms are left.
        const double rate = opponent ? static_cast<double>(0.093333334f) : 0.2;
        const double alpha = std::min(std::trunc(f.timeLeft * rate), 255.0);
        // For example, two flashes of alpha 128 leave (1 - 128/255)^2 ≈ 0.248 showing through, one
        // fill of alpha 191.
        through *= 1.0 - alpha / 255.0;
    }
    const auto alpha = static_cast<Argb>(std::lround((1.0 - through) * 255.0));
    if (alpha != 0)
        graphics().fill(wholeScreen, alpha << 24 | 0xFFFFFF);
}

void cSceneMain::usePowerUp()
{
    const cPlayer& own = game.players[game.myId % playerSlotCount];
    // Outside a live game, nothing is told to the user and no answer is awaited.
    const bool live = gameLink().connected() && !demo.playing();
    // The server this program hosts is the one it plays on.
    if (live && embedded.running && !embedded.powerUpsEnabled) {
        tellOnce(switchedOffText);
        return;
    }
    // A held power-up is used; otherwise one is bought, which needs the ball to be the own team's
    // and to carry points.
    if (own.powerUp != 0) {
        send(msg::Kind::UsePowerUp, msg::encode(msg::UsePowerUp{}));
    } else if (game.ball.team == own.team && game.ball.points > 0) {
        send(msg::Kind::BuyPowerUp, msg::encode(msg::BuyPowerUp{}));
        // An answer from now on is this purchase's: a refusal told for an
        // earlier one stands.
        refusalShown = false;
        // The refusal is only expected from a live server; a replay sets no deadline.
        if (live)
            purchaseAnswerDue = base::nowMs() + purchaseAnswerMs;
    } else if (live && own.team != 0) {
        // The points are the team in play's: while another team is in play
        // the own team has none.
        tellOnce(noPointsText);
    }
}

// A purchase with no answer by its deadline counts as refused. The message stays marked as shown
// so that a late answer can take it back.
void cSceneMain::checkPurchaseAnswer(std::uint64_t now)
{
    if (!purchaseAnswerDue || now < *purchaseAnswerDue)
        return;
    purchaseAnswerDue.reset();
    addMessage(refusedText, 1);
    refusalShown = true;
}

void cSceneMain::powerUpAnswered()
{
    // Any answer ends the wait, and a refusal shown for this purchase is withdrawn.
    purchaseAnswerDue.reset();
    if (refusalShown)
        takeBackMessage(refusedText);
    refusalShown = false;
}
