#pragma once
// The steering of one computer player. It reads the server's ball and paddles
// and acts only through the paddle operations a client's requests use, so
// every paddle rule binds it as it binds people.
#include <cstdint>

class cServer;
struct cNetPlayer;

// Steering angles are mirrored angles (360 minus the screen angle).
struct cAI {
    // A new brain waits one second before its first speed decision.
    cAI(cServer& server, cNetPlayer& player, std::uint8_t difficulty);

    // One decision pass; dt is the tick's elapsed time in seconds (may be 0).
    void update(double dt);

    float target = 0;      // where the paddle steers to; may grow past 360
    float prediction = 0;  // where the ball will cross the paddles' ring
    float ownDistance = 0; // from the prediction to the paddle, last update
    double predictedX = 0; // screen pixels of that crossing
    double predictedY = 0;
    double crossingParameter = 0; // the ball gets there after t / 200 seconds
    double previousPrediction = 0; // the prediction before its last jump of more than 5 degrees
    std::uint8_t clockwise = 0; // 1 = positive speed (larger screen angles)
    std::uint8_t hold = 0;      // in position; new predictions leave the target alone
    std::uint8_t wiggle = 0;    // small random speeds while right on target
    std::uint8_t side = 0;      // 1 = the nearest paddle lies at a smaller mirrored angle
    std::uint8_t turned = 0;    // the target was moved to the opposite point
    std::uint8_t difficulty = 0; // 1 easy, 2 medium, 3 hard
    double avoidanceCooldown = 0; // seconds until the next look at other paddles
    double speedTimer = 1.0;      // seconds until the next speed decision
    cNetPlayer& player;           // in the server's computerPlayers; not owned

private:
    void predict();
    void judgeReach(float m);
    void giveWayToTeamMates();
    // The closest other paddle, or null; brakes or jumps out of the way of
    // paddles that come closer.
    const cNetPlayer* avoidPaddles(float m, double dt);
    void holdPosition(float m, const cNetPlayer* nearest);
    void decideSpeed(double dt);
    void turnAround();
    // Every other paddle this brain looks at: networked players in table
    // order up to the first without a team, then every computer player.
    // `visit` answers true to end the walk.
    template <typename Visit> void walkOthers(Visit&& visit);

    cServer& server_;
};

// Takes 360 off an angle as often as it is above 360, in one step:
// 360 stays, 360.5 gives 0.5, 900 gives 180, angles up to 360 are unchanged.
float foldAbove360(double angle);
