#pragma once
#include <cstdint>

#include "protocol/game_bounds.h"
#include "protocol/geometry.h"
#include "protocol/message_records.h"

class cServer;
struct cNetPlayer;

// The one ball of a game, owned by the server and reset in place.
struct cServerBall {
    // Distances from the arena centre, in pixels.
    static constexpr double faceRadius = 330;     // the paddles' inner face, for the ball's centre
    static constexpr double endBandOuter = 336;   // the band in which paddle ends are tested
    static constexpr double endRadius = 353;      // where the paddle ends sit
    static constexpr double endReach = 20;
    static constexpr double wallRadius = bounds::wallRadius;
    static constexpr double paddleHalfWidth = 10; // degrees
    static constexpr double pixelsPerSecond = bounds::pixelsPerSpeedUnit;
    static constexpr double maxSpeed = bounds::ballSpeed;
    static constexpr double minWallSpeed = 1.2;
    static constexpr std::int16_t maxPoints = 10;

    std::uint8_t teamInPlay = 0; // 0 = none, 1..4
    std::int16_t points = 0;     // 0..10
    double serveDelay = 0;       // seconds until the serve; <= 0 = none pending
    double x = 512, y = 384;
    cVector2 velocity;           // 1.0 = 200 pixels per second
    double centerX = 512, centerY = 384;
    cVector2 relativePosition;
    double previousX = 0, previousY = 0;
    double previousDistance = 0;
    double hitOffset = 0;        // degrees from the centre of the paddle last met
    cServer* server = nullptr;   // not owned

    void init() { *this = cServerBall{}; }

    // Back to the centre at rest, nobody in play; the serve delay stays.
    void resetToCentre();
    // The ball as the messages carry it.
    msg::BallState state() const;

    // Advances the ball by dt seconds: serve, move, paddle faces and ends,
    // outer wall. Sends Ball, BallHit and Lostball as it goes.
    void step(double dt);
    // Whether the ball meets that paddle's face or one of its ends; a hit
    // records the offset, counts the hit and sends BallHit.
    bool testPaddleFace(const cNetPlayer& player);
    bool testPaddleEnd(const cNetPlayer& player);

private:
    void serve();
    void countHit(std::uint8_t team);
    // The direction of travel mirrored off the ring at the ball's relative
    // position, in radians.
    double reflectedDirection() const;
    // Leaves a paddle: reflect, turn by the hit offset times
    // `degreesPerOffset`, keep within 60 degrees of straight inward, speed up.
    void rebound(double degreesPerOffset);
};
