#pragma once
// The ranges in which the server keeps a game's numbers. The server's own
// clamps use these bounds; the game program holds every angle, speed and
// position it reads from a server or a replay to them before any use, so
// that no number from outside takes it where the server never goes.
#include "protocol/message_records.h"

namespace bounds {

// Where the ball starts and around which the ring lies, in screen pixels.
inline constexpr double centreX = 512;
inline constexpr double centreY = 384;

// A paddle's speed (a tenth of the degrees it turns a second) is held to
// -paddleSpeed..paddleSpeed.
inline constexpr float paddleSpeed = 10;

// The ball's speed, in units of pixelsPerSpeedUnit pixels per second, never
// exceeds ballSpeed.
inline constexpr double pixelsPerSpeedUnit = 200;
inline constexpr double ballSpeed = 2.5;

// The ball turns back where its centre crosses wallRadius; it can get one
// step of 5 ms at full speed beyond it before the server notices.
inline constexpr double wallRadius = 420;
inline constexpr double stepSeconds = 0.005;
inline constexpr double ballReach = wallRadius + ballSpeed * pixelsPerSpeedUnit * stepSeconds;

} // namespace bounds

namespace msg {

// Each angle folded into [0, 360), each paddle speed held to its limit, the
// ball's position held within ballReach of the centre and its velocity to
// ballSpeed. Records without such numbers stay as they are.
template <class R> void holdInBounds(R&) {}
void holdInBounds(BallState& ball);
void holdInBounds(PlayerEntry& player);
void holdInBounds(MineEntry& mine);
void holdInBounds(Login& login);
void holdInBounds(PlayerDead& dead);
void holdInBounds(PlayerPos& pos);
void holdInBounds(Ball& ball);
void holdInBounds(Jump& jump);
void holdInBounds(PlayerStun& stun);
void holdInBounds(PlayerState& state);
void holdInBounds(PlayerJoin& join);
void holdInBounds(Teleport& teleport);
void holdInBounds(MineExplosion& explosion);

} // namespace msg
