// The game view's message handlers: wire packets and replay records alike.
#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "base/log.h"
#include "base/peer_log.h"
#include "base/random.h"
#include "client/audio/sound_sink.h"
#include "client/game/scene_main.h"
#include "client/game/screen_point.h"
#include "client/game/team_lookups.h"
#include "client/game_data.h"
#include "client/replays/demo.h"
#include "protocol/game_bounds.h"
#include "protocol/geometry.h"
#include "protocol/message_records.h"
#include "server/server.h"

namespace {

// Distance from the arena centre used for ringPoint; onReciveJump's distance window ends at the
// same 356.
constexpr int ringRadius = 356;

// A sum that would fall below zero is clamped to 0 instead of wrapping into the far future.
std::uint64_t later(std::uint64_t now, std::int64_t ms)
{
    const std::int64_t t = static_cast<std::int64_t>(now) + ms;
    return t < 0 ? 0 : static_cast<std::uint64_t>(t);
}

// Whether `moment` lies after now - window.
bool within(const Moment& moment, std::uint64_t now, std::int64_t window)
{
    // An empty moment is never within. With now 10000 and window 1500, a moment of 9000 is within
    // and 8500 is not.
    return moment && static_cast<std::int64_t>(*moment) > static_cast<std::int64_t>(now) - window;
}

} // namespace

template <class R> std::optional<R> cSceneMain::read(const net::Bytes& payload, bool record)
{
    // The raw bytes go into the replay before decoding, so a replay keeps records even if they
    // later fail to decode.
    if (record)
        demo.recordPacket(R::kind, payload);
    const std::size_t need = msg::layoutLength(R::kind, payload);
    std::optional<R> m;
    if (payload.size() >= need) {
        m = msg::decodeOrLog<R>(payload);
    } else {
        // A short payload is zero-padded to the layout length, so missing trailing fields decode
        // as zero.
        net::Bytes padded = payload;
        padded.resize(need, 0);
        m = msg::decodeOrLog<R>(padded);
    }
    // Every decoded record passes through msg::holdInBounds before any handler sees it.
    if (m)
        msg::holdInBounds(*m);
    return m;
}

// Yields null for ids at or past playerSlotCount, so handlers drop records that name no slot.
cPlayer* cSceneMain::slot(std::uint8_t id) { return id < playerSlotCount ? &game.players[id] : nullptr; }

void cSceneMain::onReciveNewPlayer(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = read<msg::NewPlayer>(payload);
    if (!m)
        return;
    // The log runs before the slot check, so out-of-range ids are still logged.
    base::logPeerf(from.address(), "cSceneMain::onReciveNewPlayer - id: %d, Nick: %s\n", m->id,
                   base::printable(m->name).c_str());
    cPlayer* p = slot(m->id);
    if (!p)
        return;
    p->id = m->id;
    p->name = m->name;
    // Team 0 with teamNext 0 leaves the newcomer on the server but outside play.
    p->team = 0;
    p->teamNext = 0;
    addMessage(p->name + " joined the server!", 1);
}

void cSceneMain::onRecivePlayerJoin(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = read<msg::PlayerJoin>(payload);
    if (!m)
        return;
    base::logPeerf(from.address(), "cSceneMain::onRecivePlayerJoin - id: %d, Team: %d, Pos: %f\n", m->id, m->team,
                   static_cast<double>(m->angle));
    cPlayer* p = slot(m->id);
    if (!p)
        return;
    p->team = m->team;
    p->speed = m->speed;
    p->angle = m->angle;
    p->lives = m->lives;
    // reset() runs after the new team, speed, angle and lives are stored.
    p->reset();
    addMessage(p->name + " joined the " + getTeamName(m->team) + " team!", 1);
    if (embedded.running && !embedded.password.empty())
        addMessage("This server is protected by a password.", 2);
}

void cSceneMain::onRecivePlayerPos(const net::Bytes& payload, const net::ConnectionHandle&)
{
    const auto m = read<msg::PlayerPos>(payload);
    cPlayer* p = m ? slot(m->id) : nullptr;
    if (!p)
        return;
    p->angle = m->angle;
    p->speed = m->speed;
}

void cSceneMain::onReciveBall(const net::Bytes& payload, const net::ConnectionHandle&)
{
    const auto m = read<msg::Ball>(payload);
    if (!m)
        return;
    cBall& ball = game.ball;
    ball.team = m->state.teamInPlay;
    ball.x = m->state.x;
    ball.y = m->state.y;
    ball.vx = m->state.vx;
    ball.vy = m->state.vy;
    // The wall sound plays only while the ball belongs to no team.
    if (m->state.teamInPlay == 0 && m->wall != 0)
        sounds().play(2);
}

void cSceneMain::onRecivePlayerState(const net::Bytes& payload, const net::ConnectionHandle&)
{
    const auto m = read<msg::PlayerState>(payload);
    cPlayer* p = m ? slot(m->id) : nullptr;
    if (!p)
        return;
    p->brake = m->brake != 0;
    p->speed = m->speed;
    p->angle = m->angle;
}

void cSceneMain::onReciveAdminPlayer(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    // Not written to the replay (record is false), like the team-change response.
    const auto m = read<msg::AdminPlayer>(payload, false);
    if (!m)
        return;
    // Stored even when the id names no slot; drawAdminPrompt then treats it as no admin.
    game.adminId = m->id;
    cPlayer* p = slot(m->id);
    if (!p)
        return;
    base::logPeerf(from.address(), "onReciveAdminPlayer - Admin PlayerID: %d - Playername: %s\n", m->id,
                   base::printable(p->name).c_str());
    addMessage(p->name + " is now the game admin!", 1);
}

void cSceneMain::onReciveSCChangeTeam(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = read<msg::SCChangeTeam>(payload);
    cPlayer* p = m ? slot(m->id) : nullptr;
    if (!p)
        return;
    base::logPeerf(from.address(), "onReciveSCChangeTeam - PlayerID: %d - Playername: %s - New Team: %d\n", m->id,
                   base::printable(p->name).c_str(), m->team);
    // The log line appears only on a real change, but the team is applied either way.
    if (p->team != m->team)
        addMessage(p->name + " switched to the " + getTeamName(m->team) + " team!", 1);
    setPlayerTeam(m->id, m->team);
}

void cSceneMain::onReciveSCChangeTeamBeforeDead(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = read<msg::SCChangeTeamBeforeDead>(payload);
    cPlayer* p = m ? slot(m->id) : nullptr;
    if (!p)
        return;
    base::logPeerf(from.address(),
                   "onReciveSCChangeTeamBeforeDead - PlayerID: %d - Playername: %s - New Team Before Dead: %d\n", m->id,
                   base::printable(p->name).c_str(), m->team);
    if (p->teamNext != m->team)
        addMessage(p->name + " switched to the " + getTeamName(m->team) + " team!", 1);
    // Only the pending team changes; the current team stays until the player is out.
    p->teamNext = m->team;
}

void cSceneMain::onRecivePlayerQuit(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = read<msg::PlayerQuit>(payload);
    cPlayer* p = m ? slot(m->id) : nullptr;
    if (!p)
        return;
    base::logPeerf(from.address(), "cSceneMain::onRecivePlayerQuit - PlayerID: %d - Playername: %s\n", m->id,
                   base::printable(p->name).c_str());
    addMessage(p->name + " left the server!", 1);
    // The name is cleared before eliminatePlayer, so its explosion and sound are skipped, and the
    // noTeam values then overwrite the team 0 and teamNext it set.
    p->name.clear();
    eliminatePlayer(m->id);
    p->teamNext = noTeam;
    p->team = noTeam;
}

void cSceneMain::onReciveSRChangeTeam(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = read<msg::SRChangeTeam>(payload, false);
    if (!m)
        return;
    base::logPeerf(from.address(), "cSceneMain::onReciveSRChangeTeam - TeamChange Response: %d\n", m->result);
    // drawTeamChangeResult shows this for one second.
    teamChangeResult = m->result;
    teamChangeResultUntil = base::nowMs() + 1000;
    // The big text lasts a second; the log keeps the refusal readable.
    if (m->result == 1)
        addMessage("The game is full", 1);
    else if (m->result == 3)
        addMessage("You are out of the current game", 1);
}

void cSceneMain::onRecivePing(const net::Bytes&, const net::ConnectionHandle& from)
{
    // Answered straight to the sender on Pong's channel, and neither decoded nor recorded.
    from.send(msg::channelOf(msg::Kind::Pong), msg::encode(msg::Pong{}));
}

void cSceneMain::onReciveScores(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = read<msg::Scores>(payload);
    if (!m)
        return;
    unsigned won[4];
    for (std::size_t i = 0; i < 4; ++i) {
        won[i] = static_cast<std::uint16_t>(m->gamesWon[i]);
        teamPanels[i].gamesWon = won[i];
    }
    base::logPeerf(from.address(), "cSceneMain::onReciveScores - Teams: 1: %u - 2: %u - 3: %u - 4: %u\n", won[0],
                   won[1], won[2], won[3]);
}

// Indexes players without a range check, so callers pass ids already checked through slot.
void cSceneMain::setPlayerTeam(int id, std::uint8_t team)
{
    cPlayer& p = game.players[static_cast<std::size_t>(id)];
    // The music follows nobody's paddle once the own one leaves play.
    if (id == game.myId && team == 0 && game.musicMode == 2)
        game.setMusicSpeed(1.0f);
    if (team == 0) {
        p.jumping = false;
        p.brake = false;
        p.stunned = false;
        if (p.motionSoundReady)
            p.motionSound.stop();
    }
    p.team = team;
}

void cSceneMain::eliminatePlayer(int id)
{
    cPlayer& p = game.players[static_cast<std::size_t>(id)];
    // teamNext keeps the team the player was in before setPlayerTeam moves them to 0.
    p.teamNext = p.team;
    setPlayerTeam(id, 0);
    if (p.motionSoundReady)
        p.motionSound.stop();
    p.brakeSoundStarted = p.fastSoundStarted = p.jumping = p.brake = p.stunned = false;
    p.speed = p.jumpHeight = p.jumpTime = 0;
    p.effectUntil = p.jumpStart = p.jumpEnd = 0;
    p.powerUp = 0;
    if (p.name.empty())
        return;
    const Point at = ringPoint(p.angle, ringRadius);
    ringParticles.explode(at.x, at.y, 0);
    // Drives frame()'s lightning for 1.2 s at the paddle's last angle.
    p.effectUntil = base::nowMs() + 1200;
    sounds().play(1);
}

void cSceneMain::onReciveNewRound(const net::Bytes& payload, const net::ConnectionHandle&)
{
    const auto m = read<msg::NewRound>(payload);
    if (!m)
        return;
    cBall& ball = game.ball;
    ball.x = 512;
    ball.y = 384;
    ball.vx = ball.vy = 0;
    ball.points = 0;
    ball.team = 0;
    ball.onFire = false;
    game.powerUps.reset();
    for (cPlayer& p : game.players) {
        // Only players in play or waiting for a team get fresh lives and a reset.
        if (p.team != 0 || p.teamNext != 0) {
            p.lives = m->lives;
            p.reset();
        }
    }
    // A 3000 ms serve countdown, shown by drawServeCountdown; gameOverScale returns to 1 for the
    // next game over.
    serveCountdown = 3000;
    gameOverScale = 1.0f;
    if (demoMode == 1 && !demo.playing())
        demo.startRecording("");
    game.gameOver = false;
    game.gameRunning = true;
    game.firstDamageAnnounced = false;
}

void cSceneMain::queueCheer()
{
    // Picks one of 35 to 39, but plays it only when the announcer has started, is silent, and has
    // nothing queued.
    const int cheer = 35 + static_cast<int>(base::random() % 5);
    if (announcerQueue.empty() && announcerStarted && !announcerSession.isPlaying())
        announce(cheer);
}

void cSceneMain::onReciveBallHit(const net::Bytes& payload, const net::ConnectionHandle&)
{
    const auto m = read<msg::BallHit>(payload);
    cPlayer* hitter = m ? slot(m->id) : nullptr;
    if (!hitter)
        return;
    const std::uint64_t now = base::nowMs();
    cBall& ball = game.ball;
    hitter->lives = m->lives;
    // The hit count is read as signed, and a count of 0 frees the ball from any team.
    const auto h = static_cast<std::int8_t>(m->points);
    ball.points = h;
    ball.team = h == 0 ? 0 : m->team;

    double d = 0;
    if (hitter->speed > 8.0f) {
        // Angle from the centre to the ball in degrees (57.29… is 180/π), mapped into (0, 360]: a
        // ball at (612, 384) gives 0, which becomes 360, and one at (512, 484) gives 90.
        double s = std::atan2(ball.y - 384, ball.x - 512) * 57.29577951308232;
        if (s <= 0)
            s += 360;
        d = getAngleDistance(static_cast<float>(s), hitter->angle);
    }
    const int playing = static_cast<int>(std::count_if(game.players.begin(), game.players.end(), [](const cPlayer& p) {
        return static_cast<std::int8_t>(p.team) > 0;
    }));
    // A stun combo of at least the number of active players, with the last stun under 500 ms ago,
    // is announced once and reset.
    if (static_cast<std::int8_t>(hitter->stunCombo) >= playing && hitter->lastStunTime &&
        now < *hitter->lastStunTime + 500) {
        hitter->stunCombo = 0;
        announce(60);
    }
    // Only the first match is announced: bounce damage within 1.5 s, then a gap over 7.5° at speed
    // above 8, then a moving landing within 0.5 s.
    if (within(hitter->lastBounceDamageTime, now, 1500))
        announce(46);
    else if (d > 7.5)
        announce(41);
    else if (hitter->landingSpeed > 0.01f && within(hitter->landingTime, now, 500))
        announce(41);

    // On a rising count, 3, 5 (when not yet on fire) and 7 each have their own call, while 4, 6
    // and 8 upward cheer. A repeated 10 also cheers.
    if (lastHitCount < h) {
        if (ball.points == 3) {
            announce(29);
        } else if (ball.points == 5 && !ball.onFire) {
            bool flawless = false;
            announce(getTeamSound(ball.team));
            announce(getTeamSizeSound(game.players, ball.team, flawless));
            announce(55);
            ball.onFire = true;
        } else if (ball.points == 7) {
            announce(34);
        } else if (ball.points > 3) {
            queueCheer();
        }
    } else if (h == 10) {
        queueCheer();
    }
    // The fire lasts until the count falls back to 3 or below.
    if (ball.onFire && h <= 3)
        ball.onFire = false;
    sounds().play(9);
    lastHitCount = h;
}

void cSceneMain::onReciveGameOver(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = read<msg::GameOver>(payload);
    if (!m)
        return;
    const auto best = static_cast<std::int8_t>(m->bestPlayer);
    const auto winner = static_cast<std::int8_t>(m->winner);
    base::logPeerf(from.address(), "cSceneMain::onReciveGameOver - BestPlayer: %d - WinnerTeam: %d\n", best, winner);
    bestPlayerId = best;
    winnerTeam = winner;
    game.gameOver = true;
    // Starts the shrinking game-over headline animated in drawGameOver.
    gameOverScale = 15.0f;
    game.ball.team = 0;
    game.ball.onFire = false;
    sounds().play(2);
    const int t = getTeamSound(m->winner);
    if (t == 51) {
        announce(51);
    } else {
        // getTeamSizeSound can set flawless; when it does, 43 is added after 49.
        bool flawless = false;
        announce(t);
        announce(getTeamSizeSound(game.players, m->winner, flawless));
        announce(49);
        if (flawless)
            announce(43);
    }
    if (demoMode == 1)
        demo.stopRecording(true);
}

void cSceneMain::onReciveLostball(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = read<msg::Lostball>(payload);
    if (!m)
        return;
    base::logPeerf(from.address(), "onReciveLostball - cTeam: %d - iDamageForOthers: %d\n", m->team, m->damage);
    const std::uint64_t now = base::nowMs();
    bool damaged = false;
    for (cPlayer& p : game.players) {
        // Every player outside the losing team, and outside team 0 and noTeam, takes the damage.
        if (p.team == m->team || p.team == 0 || p.team == noTeam)
            continue;
        p.lives = static_cast<std::int16_t>(p.lives - m->damage);
        // 600 ms of effect per damage point, e.g. a damage of 2 lasts 1200 ms.
        p.effectUntil = later(now, static_cast<std::int64_t>(m->damage) * 600);
        p.damagedByTeam = m->team;
        p.lastDamageTeam = m->team;
        damaged = true;
    }
    if (damaged) {
        sounds().play(17);
        if (!game.firstDamageAnnounced) {
            announce(33);
            game.firstDamageAnnounced = true;
        }
    }
    if (m->damage >= 3)
        announce(42);
    game.ball.points = 0;
    game.ball.onFire = false;
    game.ball.team = 0;
    sounds().play(2);
}

void cSceneMain::onReciveBounceDamage(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = read<msg::BounceDamage>(payload);
    if (!m)
        return;
    base::logPeerf(from.address(), "onReciveBounceDamage for Player %d\n", m->loser);
    cPlayer* victim = slot(m->loser);
    cPlayer* jumper = slot(m->jumper);
    if (!victim || !jumper)
        return;
    victim->lives = static_cast<std::int16_t>(victim->lives - 1);
    victim->lastDamageTeam = jumper->team;
    jumper->lastBounceDamageTime = base::nowMs();
    // Lightning bursts in 36 directions, 10° apart, at two points 6.67° either side of the
    // victim's angle.
    for (double e : {victim->angle - 6.666666666666667, victim->angle + 6.666666666666667}) {
        const Point at = ringPoint(e, ringRadius);
        for (int direction = 0; direction < 360; direction += 10)
            lightningParticles.emit(1, at.x, at.y, direction);
    }
    victim->emitSparks(*this, 100, 8.88f, 0, 0, true, false);
    sounds().play(28);
    if (!game.firstDamageAnnounced) {
        announce(33);
        game.firstDamageAnnounced = true;
    }
    if (victim->lives == 0)
        announce(47);
}

void cSceneMain::onReciveJump(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = read<msg::Jump>(payload);
    cPlayer* p = m ? slot(m->id) : nullptr;
    if (!p || p->team == 0)
        return;
    const std::uint64_t now = base::nowMs();
    int dist = 0;
    // The exit angle and distance are compared with the jumper's mirrored paddle angle.
    const double e = game.ball.getExitAngle(dist);
    const float mirrored = mirrorAngle(p->angle);
    switch (m->phase) {
    case 0: {
        const double gap = getAngleDistance(static_cast<float>(e), mirrored);
        base::logPeerf(from.address(), "Jump - Ball: %f, Player: %f, Diff %f, Length %d\n", e,
                       static_cast<double>(mirrored), gap, dist);
        // A jump counts for 57 when the ball is the jumper's own team's with points, its exit lies
        // within 25° of the paddle and between 277 and 355 in distance, and every other active
        // paddle is more than 60° away.
        if (game.ball.team == p->team && gap < 25 && game.ball.points > 0 && dist > 276 && dist < 356) {
            double r = 180;
            for (const cPlayer& other : game.players)
                if (&other != p && other.team != 0)
                    r = std::min(r, getAngleDistance(p->angle, other.angle));
            if (r > 60)
                announce(57);
        }
        p->jumping = true;
        if (p->motionSoundReady)
            p->motionSound.stop();
        p->jumpStart = now;
        p->jumpEnd = now + 600;
        p->jumpTime = 0;
        p->jumpHeight = 0.4f;
        sounds().play(10);
        break;
    }
    // Phase 1 is a shorter, lower hop of 300 ms; phase 2 lands, restarts the motion sound and
    // stores the landing used by onReciveBallHit.
    case 1:
        p->jumping = true;
        p->jumpStart = now;
        p->jumpEnd = now + 300;
        p->jumpTime = 0;
        p->jumpHeight = 0.2f;
        p->emitSparks(*this, 3, 6.0f, 0, 0, true, false);
        sounds().play(3);
        break;
    case 2:
        p->jumping = false;
        if (p->motionSoundReady)
            p->motionSound.play();
        p->emitSparks(*this, 15, 6.0f, 0, 0, true, false);
        p->landingTime = now;
        p->landingSpeed = p->speed;
        sounds().play(11);
        break;
    default:
        break;
    }
    // Speed and angle are applied only after the switch, so phase 0 tests the paddle's previous
    // angle.
    p->speed = m->speed;
    p->angle = m->angle;
    // A jump queued during the own paddle's jump is sent once it lands.
    if (m->phase == 2 && m->id == game.myId && jumpQueued) {
        send(msg::Kind::RequestJump, msg::encode(msg::RequestJump{}));
        jumpQueued = false;
    }
}

void cSceneMain::onRecivePlayerDead(const net::Bytes& payload, const net::ConnectionHandle& from)
{
    const auto m = read<msg::PlayerDead>(payload);
    cPlayer* p = m ? slot(m->id) : nullptr;
    if (!p)
        return;
    base::logPeerf(from.address(), "cSceneMain::onRecivePlayerDead - PlayerID: %d - Playername: %s\n", m->id,
                   base::printable(p->name).c_str());
    // The angle is taken only when the payload carries more than the id byte, since read pads a
    // shorter one with zeros.
    if (payload.size() > 1)
        p->angle = m->angle;
    eliminatePlayer(m->id);
    addMessage(p->name + " is game over!", 1);
    // Clearing the own death time keeps the victim out of the chain count below.
    p->deathTime.reset();

    const std::uint64_t now = base::nowMs();
    const std::uint8_t k = p->lastDamageTeam;
    std::int64_t window = 5000;
    int count = 1;
    std::array<bool, playerSlotCount> counted{};
    // Counts recent deaths of other still-playing players last hurt by the same team, each find
    // adding 5 s to the window. Deaths 3 s and 8 s ago give a window of 5000, then 10000, and a
    // count of 3.
    for (bool found = true; found;) {
        found = false;
        for (std::size_t i = 0; i < playerSlotCount; ++i) {
            const cPlayer& other = game.players[i];
            if (counted[i] || static_cast<std::int8_t>(other.teamNext) <= 0 || other.lastDamageTeam != k ||
                !within(other.deathTime, now, window))
                continue;
            counted[i] = true;
            ++count;
            window += 5000;
            found = true;
            break;
        }
    }
    if (count == 2) {
        announce(32);
    } else if (count >= 3) {
        const auto queued = std::find(announcerQueue.begin(), announcerQueue.end(), 32);
        if (queued != announcerQueue.end())
            announcerQueue.erase(queued);
        if (announcerStarted && announcerLastSound == 32)
            announcerSession.stop();
        announce(40);
    }
    p->deathTime = now;

    // After the own death, 51 plays if at least two different teams are still active.
    if (m->id == game.myId) {
        int first = -1;
        for (const cPlayer& other : game.players) {
            if (other.team == 0)
                continue;
            if (first < 0) {
                first = other.team;
            } else if (other.team != first) {
                announce(51);
                break;
            }
        }
    }
}

void cSceneMain::onRecivePlayerStun(const net::Bytes& payload, const net::ConnectionHandle&)
{
    // The size is taken from the raw payload, since read decodes a padded copy.
    const std::size_t size = payload.size();
    const auto m = read<msg::PlayerStun>(payload);
    cPlayer* p = m ? slot(m->id) : nullptr;
    if (!p)
        return;
    const bool stunned = m->stunned != 0;
    if (!p->stunned && stunned)
        sounds().play(5);
    p->stunned = stunned;
    if (stunned) {
        const std::uint64_t now = base::nowMs();
        // The 500 ms combo window shrinks with replay speed, e.g. 250 ms at speed 2.
        const double window = demo.playing() && demo.speed > 0 ? 500 / demo.speed : 500;
        if (p->lastStunTime && static_cast<double>(*p->lastStunTime) + window > static_cast<double>(now))
            ++p->stunCombo;
        else
            p->stunCombo = 1;
        p->lastStunTime = now;
    }
    // Angle and speed are taken only from payloads longer than two bytes.
    if (size > 2) {
        p->angle = m->angle;
        p->speed = m->speed;
    }
}

// The power-up handlers read their records through the same helper.
template std::optional<msg::PowerUpBought> cSceneMain::read(const net::Bytes&, bool);
template std::optional<msg::PowerUpUsed> cSceneMain::read(const net::Bytes&, bool);
template std::optional<msg::Flashbang> cSceneMain::read(const net::Bytes&, bool);
template std::optional<msg::Teleport> cSceneMain::read(const net::Bytes&, bool);
template std::optional<msg::Mine> cSceneMain::read(const net::Bytes&, bool);
template std::optional<msg::MineExplosion> cSceneMain::read(const net::Bytes&, bool);
