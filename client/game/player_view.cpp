// How a player slot and the ball present themselves: paddle, halo, flash,
// lightning, name, speed sounds and sparks, lives arc; the ball's motion,
// trail, points and colour.
#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "base/random.h"
#include "client/audio/sound_sink.h"
#include "client/game/scene_main.h"
#include "client/game/screen_point.h"
#include "client/game/team_lookups.h"
#include "client/game_data.h"
#include "client/replays/demo.h"
#include "protocol/geometry.h"

namespace {

constexpr int paddleTexture = 2;
constexpr int ballTexture = 3;
constexpr int flashTexture = 44;
constexpr int speedSound = 19;
constexpr int nameFont = 2;
constexpr int maxArcPoints = 360;

// A value from 0 to n - 1; n must be positive.
int rnd(int n) { return static_cast<int>(base::random() % static_cast<std::uint32_t>(n)); }

// A lightning texture and the point in it that is placed on the screen centre, so the bolt turns
// around that point.
struct Lightning {
    int texture, anchorX, anchorY;
};
constexpr Lightning lightnings[] = {{10, 13, 125}, {11, 80, 43}, {12, 35, 128}, {13, 64, 89}};

} // namespace

// Sprays at both ends of the paddle (angle ± 10 degrees), at radius 364 and, with `inner`, also at
// 348, so two or four sprays of 3 * count sparks each. Moving in the positive direction sprays
// towards angle - 90, otherwise towards angle + 90. A fixed direction passes 0, which means every
// direction. A computed direction that rounds to 0 spreads the same way.
void cPlayer::emitSparks(cSceneMain& scene, int count, float extraSpeed, int dx, int dy, bool fixedDirection,
                         bool inner)
{
    const double p = angle;
    const int direction = fixedDirection ? 0 : screenCoordinate(speed > 0 ? p - 90 : p + 90);
    // Faster paddles throw sparks that live longer and fly faster.
    const float strength = std::fabs(speed) + extraSpeed;
    for (double radius : {364.0, 348.0}) {
        if (radius == 348.0 && !inner)
            break;
        for (double end : {p - 10, p + 10}) {
            const Point at = ringPoint(end, radius, dx, dy);
            scene.sparkParticles.spray(count, at.x, at.y, direction, strength);
        }
    }
}

void cPlayer::drawLightning(cSceneMain& scene)
{
    // One of the four bolts at random, tinted with the damaging team's colour at index 6. It is
    // drawn at the screen centre and turned to angle - 10 up to angle + 9.98.
    const Lightning& l = lightnings[rnd(4)];
    SurfaceLook look = lookOf(getTeamColor(damagedByTeam, 6));
    look.scaleX = look.scaleY = 0.6300885f;
    look.angle = static_cast<float>(angle - 10 + rnd(1000) * 0.02);
    look.origin = Origin::Anchor;
    look.anchorX = l.anchorX;
    look.anchorY = l.anchorY;
    graphics().draw(l.texture, 512, 384, look);
    // Three particles at radius 360, spread from angle - 10 to angle + 9, each pointing along the
    // paddle's angle.
    for (int i = 0; i < 3; ++i) {
        const double b = angle - 10 + rnd(20);
        const Point at = ringPoint(b, 360);
        scene.lightningParticles.emit(1, at.x, at.y, screenCoordinate(angle));
    }
}

void cPlayer::draw(cSceneMain& scene)
{
    Graphics& g = graphics();
    const std::uint64_t now = base::nowMs();
    double s = 1.0;
    if (jumping) {
        const double span = static_cast<double>(static_cast<std::int64_t>(jumpEnd - jumpStart));
        // The factor follows half a sine wave over the jump: 1 at both ends, 1 + jumpHeight in the
        // middle. A jump of zero length keeps it at 1 and avoids dividing by zero.
        s = span == 0 ? 1.0 : std::fabs(std::sin(jumpTime / span * 3.141592653589793)) * jumpHeight + 1.0;
    }
    // Reset every frame; a stunned paddle jitters by -10 to +9 pixels on each axis.
    shakeX = shakeY = 0;
    if (stunned) {
        shakeX = rnd(20) - 10;
        shakeY = rnd(20) - 10;
    }

    const float absSpeed = std::fabs(speed);
    // The speed sound starts at |speed| 9.5 but stops only below 6. In between, a sound that is
    // playing goes on, and one that ended is not restarted. While the sound plays it is not
    // started again each frame.
    if (!jumping && !brake && absSpeed >= 9.5f) {
        emitSparks(scene, 1, 0.0f, shakeX, shakeY, false, false);
        if (!(fastSoundStarted && fastSound.isPlaying())) {
            fastSoundStarted = true;
            fastSound = sounds().play(speedSound);
            fastSound.setVolume(0.4f);
        }
    } else if (brake && absSpeed > 0.8f && !jumping) {
        if (!(brakeSoundStarted && brakeSound.isPlaying())) {
            brakeSoundStarted = true;
            brakeSound = sounds().play(speedSound);
        }
        emitSparks(scene, 4, 0.0f, shakeX, shakeY, false, true);
    }
    if (fastSoundStarted && absSpeed < 6.0f)
        fastSound.stop();
    if (brakeSoundStarted && absSpeed < 0.8f)
        brakeSound.stop();

    // The paddle's centre sits on radius 356 around (512, 384). Half the scaled 36 x 120 size is
    // taken off to get the top-left corner.
    const double a = angle * screenRadiansPerDegree;
    const double w = s * 36, h = s * 120;
    const int x = screenCoordinate(std::cos(a) * 356 + shakeX + 512 - w * 0.5);
    const int y = screenCoordinate(std::sin(a) * 356 + shakeY + 384 - h * 0.5);
    const float turn = foldAngle(angle);

    // Only the own paddle gets the halo, and only outside a replay. It is slightly larger than the
    // paddle and moved 3 and 6 pixels up and left, so it shows around it.
    if (id == scene.game.myId && !scene.replayPlaying()) {
        SurfaceLook halo;
        halo.alpha = 0.705882f;
        halo.scaleX = static_cast<float>(s + 0.2);
        halo.scaleY = static_cast<float>(s + 0.11);
        halo.angle = turn;
        g.draw(paddleTexture, x - 3, y - 6, halo);
    }
    SurfaceLook paddle = lookOf(getTeamColor(team, 0));
    paddle.scaleX = paddle.scaleY = static_cast<float>(s);
    paddle.angle = turn;
    g.draw(paddleTexture, x, y, paddle);

    if (now < effectUntil) {
        // A new random 36 x 120 part of the flash texture is picked every 30 ms, so the flash
        // flickers while the effect lasts.
        if (now > flashRectUntil) {
            const int r1 = rnd(204), r2 = rnd(60);
            flashRect[0] = r1;
            flashRect[1] = r2;
            flashRect[2] = r1 + 36;
            flashRect[3] = r2 + 120;
            flashRectUntil = now + 30;
        }
        SurfaceLook flash = lookOf(getTeamColor(damagedByTeam, 6));
        flash.angle = turn;
        g.drawPart(flashTexture, {flashRect[0], flashRect[1], flashRect[2], flashRect[3]},
                   {x, y, screenCoordinate(x + w), screenCoordinate(y + h)}, flash);
        drawLightning(scene);
    }

    if (scene.showNames) {
        GameFont& font = g.font(nameFont);
        font.setColour(getTeamColor(team, 4));
        font.setScale(0.5f, 0.5f);
        const int tw = font.width(name), th = font.height(name);
        // Names sit on radius 320. The offset slides the text by its own size as the paddle moves:
        // x = 156 shifts it by 0, x = 868 shifts it left by its whole width.
        const int nx = screenCoordinate(std::cos(a) * 320 + 512), ny = screenCoordinate(std::sin(a) * 320 + 384);
        font.draw(screenCoordinate(nx + tw * (156.0 - x) / 712), screenCoordinate(ny + th * (28.0 - y) / 712), name);
        // The font is shared, so colour and scale go back to white and 1 for the next user.
        font.setColour(0xFFFFFFFF);
        font.setScale(1.0f, 1.0f);
    }

    if (scene.game.musicMode == 2 && id == scene.game.myId && team != 0 && scene.game.musicPlaying) {
        // With |speed| 8 and no jump, the music runs at 8 * 0.125 + 0.3 = 1.3. When stunned, the
        // pitch part wobbles by a factor of 0.9 to 1.09.
        const double pitch = std::fabs(speed * 0.125) * s;
        const double f = stunned ? (rnd(20) * 0.01 + 0.9) * pitch + 0.3 : pitch + 0.3;
        scene.game.setMusicSpeed(static_cast<float>(f));
    }

    if (motionSoundReady) {
        // The motion sound runs at a tenth of |speed|. In a replay it follows the replay speed,
        // and a pause stops it.
        float f = std::fabs(speed * 0.1f);
        if (scene.replayPlaying())
            f = scene.demo.paused ? 0.0f : static_cast<float>(f * scene.demo.speed);
        motionSound.setSpeedFactor(f);
    }

    if (!scene.showHud)
        return;
    // Two arc points per life, one degree apart from angle - 10, at most 360. For example, 3 lives
    // give 6 points spanning 5 degrees, with 5 filled pieces. A single point draws only the two
    // end lines, on top of each other.
    const int n = std::clamp(2 * static_cast<int>(lives), 0, maxArcPoints);
    if (n <= 0)
        return;
    const Argb edge = getTeamColor(team, 2), fillColour = getTeamColor(team, 7);
    Point inner[maxArcPoints], outer[maxArcPoints];
    for (int i = 0; i < n; ++i) {
        // Radii 386 and 396 make the band 10 pixels thick.
        inner[i] = ringPoint(static_cast<double>(angle) - 10 + i, 386);
        outer[i] = ringPoint(static_cast<double>(angle) - 10 + i, 396);
    }
    g.line(inner[0], outer[0], edge);
    g.line(inner[n - 1], outer[n - 1], edge);
    // The fills, then the edges, so that each run is one batch for the
    // renderer. The fills cover no pixel of the edges: the arc looks as drawn
    // piece by piece.
    for (int i = 0; i + 1 < n; ++i) {
        const Point quad[4] = {inner[i], inner[i + 1], outer[i + 1], outer[i]};
        g.quad(quad, fillColour);
    }
    for (int i = 0; i + 1 < n; ++i) {
        g.line(inner[i], inner[i + 1], edge);
        g.line(outer[i], outer[i + 1], edge);
    }
}

void cBall::update(double dt, const cClientDemo& replay, GameData& game)
{
    // Velocity is in units of 200 pixels per second.
    x += vx * dt * 200;
    y += vy * dt * 200;
    trail.update(replay);
    if (game.musicMode != 1 || !game.musicPlaying)
        return;
    // The music approaches the ball's speed by 0.1 a second of game time.
    const double v = std::sqrt(vx * vx + vy * vy);
    if (v == 0) {
        game.setMusicSpeed(1.0f);
        return;
    }
    // The target is 5/6 of the ball's speed. For example, at speed 1.8 the target is 1.5. With
    // current 1.0 and dt 0.016, the step is 0.0016, so the music moves to 1.0016. Within one step
    // of the target it snaps onto it.
    const double target = v * 0.8333333333333334, step = dt * 0.1;
    double current = game.musicSpeed();
    if (std::fabs(current - target) < step)
        current = target;
    else
        current += current < target ? step : -step;
    game.setMusicSpeed(static_cast<float>(current));
}

double cBall::getExitAngle(int& distance) const
{
    // Distance of the ball from the arena centre, rounded to screen pixels.
    distance = screenCoordinate(std::sqrt((x - 512) * (x - 512) + (y - 384) * (y - 384)));
    const cVector2 centre{512, 384}, point{x, y}, direction{vx, vy};
    // The two parameters where the line from the ball along its velocity meets the circle of
    // radius 356. The larger one is the crossing ahead of a ball inside the ring.
    const double t1 = getLineCircleRoot1(centre, point, direction, 356);
    const double t2 = getLineCircleRoot2(centre, point, direction, 356);
    const double h = std::max(t1, t2);
    // No crossing gives NaN.
    if (std::isnan(t1) || std::isnan(t2))
        return std::nan("");
    const double qx = x + h * vx, qy = y + h * vy;
    // Negated, so the angle counts the other way from atan2 in screen coordinates. It is folded
    // into 0..2 pi and returned in degrees, 0 to 360.
    double a = -std::atan2(qy - 384, qx - 512);
    if (a < 0)
        a += 2 * 3.141592653589793;
    return a * 57.29577951308232;
}

void cBall::draw(cSceneMain& scene)
{
    Graphics& g = graphics();
    // The points are drawn centred on (512, 354), above the arena centre, in the team's colour at
    // index 5.
    if (team != 0 && points != 0 && scene.showBallPoints) {
        GameFont& font = g.font(nameFont);
        const std::string text = std::to_string(points);
        font.setScale(1.0f, 1.0f);
        font.setColour(getTeamColor(team, 5));
        font.draw(512 - font.width(text) / 2, 354 - font.height(text) / 2, text);
        font.setColour(0xFFFFFFFF);
    }
    Argb colour = 0xFFDCDCDC;
    if (team != 0 && points != 0) {
        const Argb c = getTeamColor(team, 0);
        colour = 0xFF000000;
        for (int shift : {16, 8, 0}) {
            const int channel = static_cast<int>((c >> shift) & 0xff);
            // Each channel moves from 220 towards the team's channel by (220 - channel) / 15 per
            // point, counted from points + 5. For a channel of 40: 1 point gives 220 - 12 * 6 =
            // 148, and 10 points give 40, the team's own value. Beyond that the value overshoots
            // and is clamped.
            const int v = 220 - ((220 - channel) / 15) * (points + 5);
            colour |= static_cast<Argb>(std::clamp(v, 0, 255)) << shift;
        }
    }
    // A burning ball adds one trail particle per drawn frame, aimed against the game ball's
    // course.
    if (onFire)
        trail.explode(screenCoordinate(x), screenCoordinate(y), 2, std::atan2(scene.game.ball.vy, scene.game.ball.vx));
    if (scene.showParticles)
        trail.draw();
    // The ball texture is centred on the ball by taking 10 pixels off each coordinate.
    g.draw(ballTexture, screenCoordinate(x - 10), screenCoordinate(y - 10), lookOf(colour));
}
