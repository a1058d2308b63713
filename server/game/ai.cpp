/*
 * Steers one computer paddle each tick. update predicts where the ball crosses the paddles' ring
 * and decides between that point and its opposite. It gives way to a team mate nearer the point,
 * picks the direction of the shorter way, dodges oncoming paddles, holds position beside the
 * nearest paddle and sets a speed. The steps share the cAI fields, so their order matters: later
 * steps read target, ownDistance and turned as the earlier ones left them. Paddles move only
 * through the server's setSpeed, setBrake and jump.
 */
#include "server/game/ai.h"

#include <algorithm>
#include <cmath>

#include "base/random.h"
#include "protocol/geometry.h"
#include "server/server.h"

namespace {

const cVector2 arenaCentre{512, 384};
constexpr double predictionRadius = 356; // where the ball meets the paddles' ring
constexpr double reachTime = 19;         // crossing parameter per degree at a speed of 1
constexpr double predictionJump = 5;     // degrees: a change this large is a new course
constexpr double nearTarget = 10;        // degrees
constexpr double wiggleDistance = 2;
constexpr double dangerDistance = 30;
constexpr double avoidanceSeconds = 1.0;
constexpr double speedSeconds = 0.1;
constexpr float wiggleSpeed = 0.4f;
constexpr float holdShift = 5;

// The speed a difficulty assumes it can reach when judging a ball.
double reachFactor(std::uint8_t difficulty)
{
    // Difficulty 3 and any value outside 1 to 3 assume 9.0.
    switch (difficulty) {
    case 1:
        return 3.8;
    case 2:
        return 7.0;
    default:
        return 9.0;
    }
}

// A fresh cruise speed of a difficulty, without its sign.
float cruiseSpeed(std::uint8_t difficulty)
{
    // With random() non-negative, difficulty 1 gives 4 to 8, 2 gives 7 to 10 and 3 gives 8 to 10;
    // any other difficulty gives 0 and the paddle stops.
    switch (difficulty) {
    case 1:
        return static_cast<float>(base::random() % 5 + 4);
    case 2:
        return static_cast<float>(base::random() % 4 + 7);
    case 3:
        return static_cast<float>(base::random() % 3 + 8);
    default:
        return 0;
    }
}

// Whether the shorter way round across `difference` (a mirrored angle minus
// the paddle's) goes toward smaller mirrored angles.
bool shorterWayIsDown(float difference) { return (-180 <= difference && difference < 0) || difference > 180; }

} // namespace

float foldAbove360(double angle)
{
    // For 725 the ceiling of 365 / 360 is 2, so 720 comes off and 5 remains; for angles up to 360
    // the ceiling is at most 0 and nothing comes off.
    return static_cast<float>(angle - 360.0 * std::max(0.0, std::ceil((angle - 360.0) / 360.0)));
}

cAI::cAI(cServer& server, cNetPlayer& p, std::uint8_t d) : difficulty(d), player(p), server_(server) {}

template <typename Visit> void cAI::walkOthers(Visit&& visit)
{
    for (auto& [connection, other] : server_.players) {
        if (other.team == 0)
            break;
        if (visit(other))
            return;
    }
    for (cNetPlayer& other : server_.computerPlayers)
        if (&other != &player && visit(other))
            return;
}

void cAI::update(double dt)
{
    const float m = mirrorAngle(player.angle);
    predict();
    judgeReach(m);
    giveWayToTeamMates();
    // The direction is chosen before holdPosition shifts the target, so that shift only steers
    // from the next update on.
    clockwise = shorterWayIsDown(target - m) ? 1 : 0;
    const cNetPlayer* nearest = avoidPaddles(m, dt);
    holdPosition(m, nearest);
    decideSpeed(dt);
}

void cAI::turnAround()
{
    if (!turned) {
        target += 180;
        turned = 1;
    }
}

// Where the ball's path leaves the circle of the paddles' ring.
void cAI::predict()
{
    const cVector2 ball{server_.ball.x, server_.ball.y};
    const cVector2& velocity = server_.ball.velocity;
    const double root1 = getLineCircleRoot1(arenaCentre, ball, velocity, predictionRadius);
    const double root2 = getLineCircleRoot2(arenaCentre, ball, velocity, predictionRadius);
    // Of the two crossings the larger parameter lies ahead of the ball; if it is negative, the
    // ring lies behind the ball's path.
    const double t = root1 > root2 ? root1 : root2;
    // A resting ball gives no number: it goes nowhere, as one moving away.
    if (!(t >= 0)) {
        turnAround();
        return;
    }
    predictedX = ball.x + t * velocity.x;
    predictedY = ball.y + t * velocity.y;
    crossingParameter = t;
    const double screenAngle = degrees(std::atan2(predictedY - arenaCentre.y, predictedX - arenaCentre.x));
    // atan2 gives -180 to 180, so 360 minus it is 180 to 540, and one subtraction brings it below
    // 360: a screen angle of -90 gives 450, then 90.
    float newPrediction = static_cast<float>(360.0 - screenAngle);
    if (newPrediction >= 360)
        newPrediction -= 360;
    // Drifts of 5 degrees or less leave previousPrediction alone, so judgeReach compares against
    // the last real change of course.
    if (getAngleDistance(prediction, newPrediction) > predictionJump)
        previousPrediction = prediction;
    prediction = newPrediction;
    if (!hold)
        target = prediction;
}

// A ball too far away is given up for the opposite point, unless it was just
// turned by a moderate angle.
void cAI::judgeReach(float m)
{
    ownDistance = static_cast<float>(getAngleDistance(prediction, m));
    // The ball is judged out of reach when it arrives too soon for the distance. On easy the bound
    // is 19 / 3.8 = 5, so t = 100 over 50 degrees (2 per degree) gives up. A distance of 0 gives
    // no finite ratio and returns.
    if (!(crossingParameter / static_cast<double>(ownDistance) < reachTime / reachFactor(difficulty)))
        return;
    const double change = getAngleDistance(static_cast<float>(previousPrediction), prediction);
    // A course change of moderate size keeps the paddle chasing the new prediction.
    if (4 < change && change < 80) {
        target = prediction;
        return;
    }
    turnAround();
    target = foldAbove360(target);
}

void cAI::giveWayToTeamMates()
{
    walkOthers([this](const cNetPlayer& other) {
        // A team mate nearer the prediction takes the ball; this paddle goes for the opposite
        // point, and the walk ends at the first such mate.
        if (other.team != player.team ||
            !(getAngleDistance(prediction, mirrorAngle(other.angle)) < static_cast<double>(ownDistance)))
            return false;
        turnAround();
        target = foldAbove360(target);
        return true;
    });
}

const cNetPlayer* cAI::avoidPaddles(float m, double dt)
{
    // During the cooldown there is no nearest paddle; when it runs out, the brake is released.
    if (avoidanceCooldown > 0) {
        avoidanceCooldown -= dt;
        if (avoidanceCooldown <= 0) {
            server_.setBrake(&player, 0);
            avoidanceCooldown = 0;
        }
        return nullptr;
    }
    const cNetPlayer* nearest = nullptr;
    double best = 180;
    walkOthers([&](const cNetPlayer& other) {
        const double d = getAngleDistance(player.angle, other.angle);
        if (d < best) {
            best = d;
            nearest = &other;
        }
        // Paddles within dangerDistance degrees moving in opposite directions cause a brake near
        // the target, otherwise a jump on half the draws. The cooldown starts even when neither
        // happens.
        if (d < dangerDistance && (player.speed > 0) != (other.speed > 0)) {
            if (getAngleDistance(m, target) < nearTarget) {
                server_.setBrake(&player, 1);
            } else if (base::random() % 2 == 1) {
                server_.setBrake(&player, 0);
                server_.jump(&player);
            }
            avoidanceCooldown = avoidanceSeconds;
        }
        return false;
    });
    return nearest;
}

void cAI::holdPosition(float m, const cNetPlayer* nearest)
{
    const double oppositeDistance = getAngleDistance(prediction + 180, m);
    // Without a nearest paddle in this update the side stays as it was.
    const std::uint8_t sideNow = nearest ? (shorterWayIsDown(mirrorAngle(nearest->angle) - m) ? 1 : 0) : side;

    if (!hold) {
        // Hold starts within nearTarget degrees of the prediction, or of its opposite once turned;
        // the target then moves holdShift degrees toward the nearest paddle.
        if (ownDistance < nearTarget || (turned && oppositeDistance < nearTarget)) {
            hold = 1;
            if (nearest) {
                side = sideNow;
                target += sideNow == 1 ? -holdShift : holdShift;
            }
        } else {
            turned = 0;
            wiggle = 0;
            hold = 0;
            side = sideNow;
        }
        return;
    }

    // The nearest paddle crossing to the other side ends the hold.
    if (side != sideNow) {
        turned = 0;
        wiggle = 0;
        hold = 0;
    }
    const double r = turned ? oppositeDistance : ownDistance;
    if (r < wiggleDistance)
        wiggle = 1;
    if (r > nearTarget) {
        turned = 0;
        hold = 0;
        wiggle = 0;
    }
    side = sideNow;
}

void cAI::decideSpeed(double dt)
{
    // A decision comes only once the timer is below zero, so a timer of exactly 0 waits one more
    // tick.
    if (!(speedTimer < 0)) {
        speedTimer -= dt;
        return;
    }
    float speed = 0;
    if (wiggle) {
        speed = base::random() % 2 == 0 ? -wiggleSpeed : wiggleSpeed;
    } else {
        const float cruise = cruiseSpeed(difficulty);
        speed = clockwise ? cruise : -cruise;
    }
    server_.setSpeed(&player, speed);
    speedTimer = speedSeconds;
}
