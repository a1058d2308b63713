/*
 * Moves the ball each tick and decides how it rebounds off paddle faces, paddle ends and the outer
 * wall, and tracks which team holds the ball's points. step moves the ball by its velocity, then
 * checks three crossings by comparing this tick's distance from the centre with last tick's: the
 * face radius going outward, the end band while moving outward, and the wall radius. Paddle tests
 * run through server->findPlayer with testPaddleFace or testPaddleEnd, and each hit passes through
 * countHit. rebound and the wall both start from reflectedDirection. The previous-position fields
 * must be saved at the end of every step, because the next step's crossing tests depend on them.
 */
#include <algorithm>
#include <cmath>

#include "base/random.h"
#include "server/server.h"

// serveDelay is not touched here, so the ball rests in the centre until a caller sets a delay.
void cServerBall::resetToCentre()
{
    x = centerX;
    y = centerY;
    velocity = {};
    teamInPlay = 0;
    points = 0;
}

msg::BallState cServerBall::state() const
{
    return {teamInPlay, static_cast<float>(x), static_cast<float>(y), static_cast<float>(velocity.x),
            static_cast<float>(velocity.y)};
}

void cServerBall::step(double dt)
{
    if (!server)
        return;
    // While the delay runs the ball does not move at all; serve sets a velocity on the tick the
    // delay reaches 0, and motion starts on the next tick.
    if (serveDelay > 0) {
        serveDelay -= dt;
        if (serveDelay <= 0)
            serve();
        return;
    }

    x += velocity.x * dt * pixelsPerSecond;
    y += velocity.y * dt * pixelsPerSecond;
    // Kept in the member because the paddle tests and reflectedDirection, called later in this
    // step, read it.
    relativePosition = {x - centerX, y - centerY};
    const double dist = relativePosition.length();

    if (previousDistance < faceRadius && faceRadius < dist) {
        // Crossing the faces outward: the test looks from inside the ring.
        x = previousX;
        y = previousY;
        // The restored position stays in effect whether or not a paddle is found.
        if (server->findPlayer([this](cNetPlayer& p) { return testPaddleFace(p); })) {
            // A factor of 3 turns the ball 3 degrees per degree of hitOffset, so a hit 5 degrees
            // off centre adds 15 degrees.
            rebound(3);
            server->sendBall(0);
        }
    }

    if (faceRadius < dist && dist < endBandOuter && previousDistance < dist) {
        if (server->findPlayer([this](cNetPlayer& p) { return testPaddleEnd(p); })) {
            // r is 0 to 99, so an end hit turns the ball 3 to 3.97 degrees per degree of offset;
            // for example, r = 50 gives 4.5.
            const auto r = static_cast<double>(base::random() % 100);
            rebound(3 + 0.03 * r);
            server->sendBall(0);
        }
    }

    if (previousDistance < wallRadius && wallRadius < dist) {
        // Each wall hit costs 5% of the speed, but the speed never drops below minWallSpeed.
        const double speed = std::max(0.95 * velocity.length(), minWallSpeed);
        const double direction = reflectedDirection();
        velocity = {speed * std::cos(direction), speed * std::sin(direction)};
        server->sendBall(1);
        // Only a ball that carries points takes lives when it reaches the wall.
        if (points > 0)
            server->applyLostBall();
    }

    previousX = x;
    previousY = y;
    previousDistance = dist;
}

void cServerBall::serve()
{
    // A whole-degree direction from 0 to 359 at speed 1; the speed grows later through rebound.
    const double direction = radians(static_cast<double>(base::random() % 360));
    velocity = {std::cos(direction), std::sin(direction)};
    server->sendBall(0);
}

bool cServerBall::testPaddleFace(const cNetPlayer& player)
{
    if (player.team == 0)
        return false;
    const auto ballAngle = static_cast<float>(degrees(std::atan2(y - centerY, x - centerX)));
    const double off = getAngleDistance(player.angle, ballAngle);
    if (off >= paddleHalfWidth || player.jumping)
        return false;
    // A ball met on the part of the paddle at larger angles leaves turned
    // toward smaller ones, and the other way round.
    const double ahead = std::fmod(static_cast<double>(ballAngle) - player.angle + 720.0, 360.0);
    // ahead is the ball's angle past the paddle centre, taken into 0 to 360. For a paddle at 10
    // and a ball at 14, ahead is 4, which gives hitOffset = -4.
    hitOffset = (ahead > 0 && ahead < 180) ? -off : off;
    countHit(player.team);
    server->sendBallHit(player);
    return true;
}

bool cServerBall::testPaddleEnd(const cNetPlayer& player)
{
    if (player.team == 0 || player.jumping)
        return false;
    const auto reaches = [this](double endAngle) {
        const double endX = centerX + endRadius * std::cos(radians(endAngle));
        const double endY = centerY + endRadius * std::sin(radians(endAngle));
        return std::hypot(x - endX, y - endY) <= endReach;
    };
    if (!reaches(player.angle - paddleHalfWidth) && !reaches(player.angle + paddleHalfWidth))
        return false;
    const auto ballAngle = static_cast<float>(degrees(std::atan2(relativePosition.y, relativePosition.x)));
    // Unlike the face test, hitOffset is used here without a sign change.
    hitOffset = getAngleDistance(player.angle, ballAngle);
    countHit(player.team);
    server->sendBallHit(player);
    return true;
}

// A hit by the holding team adds a point, up to maxPoints. Each hit by another team first removes
// one; only a hit at 0 points takes the ball over. For example, team 1 at 2 points is hit by team
// 2 three times: 1, 0, then team 2 with 1.
void cServerBall::countHit(std::uint8_t team)
{
    if (team == teamInPlay) {
        if (points < maxPoints)
            ++points;
    } else if (points > 0) {
        --points;
    } else {
        teamInPlay = team;
        points = 1;
    }
}

double cServerBall::reflectedDirection() const
{
    const cVector2 inward{-relativePosition.x, -relativePosition.y};
    // The sum of the angle from the velocity to the inward direction and the position's angle from
    // the x axis, in radians.
    return velocity.angleTo(inward) + cVector2{1, 0}.angleTo(relativePosition);
}

void cServerBall::rebound(double degreesPerOffset)
{
    const double speed = velocity.length();
    double direction = reflectedDirection() + radians(hitOffset * degreesPerOffset);
    const double exit = degrees(relativePosition.angleTo({std::cos(direction), std::sin(direction)}));
    // The exit angle, measured from the outward position, is kept between 120 and 240 degrees,
    // which is at most 60 degrees either side of heading straight back to the centre.
    if (exit > 240)
        direction -= radians(exit - 240);
    else if (exit < 120)
        direction += radians(120 - exit);
    // Each paddle hit adds 5% speed, capped at maxSpeed.
    const double newSpeed = std::min(1.05 * speed, maxSpeed);
    velocity = {newSpeed * std::cos(direction), newSpeed * std::sin(direction)};
}

void cServer::sendBall(std::uint8_t wallFlag) { broadcast(msg::Ball{ball.state(), wallFlag}); }

void cServer::sendBallHit(const cNetPlayer& hitter)
{
    broadcast(msg::BallHit{hitter.id, hitter.lives, ball.teamInPlay, static_cast<std::uint8_t>(ball.points & 0xff)});
}
