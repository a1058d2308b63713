#include "tools/assetgen/textures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>

#include "tools/assetgen/shapes.h"

namespace assets {

namespace {

constexpr float degrees = std::numbers::pi_v<float> / 180.0f;
constexpr int titleBaseline = 310; // of the login screen's title
constexpr float boardBottom = 550; // texture 7: the board above, its see-through base strip (from 556) below

// The palette: deep sea blue to frost white.
const Rgba abyss = rgb(0x06101f);
const Rgba deep = rgb(0x0c2340);
const Rgba sea = rgb(0x1b4670);
const Rgba frost = rgb(0x9fd2f0);
const Rgba snow = rgb(0xeef8ff);
const Rgba white = rgb(0xffffff);

Rgba withAlpha(Rgba c, float a)
{
    c.a = a;
    return c;
}

// Opaque icy ground: a gradient between two colours broken up by soft noise.
void iceGround(Canvas& c, Rgba top, Rgba bottom, std::uint32_t seed, float grain)
{
    const float h = static_cast<float>(c.height());
    c.paint([&](float x, float y) {
        const float n = fractalNoise(x, y, 180.0f, 5, seed) - 0.5f;
        Rgba col = mix(top, bottom, y / h);
        col = mix(col, frost, std::fmax(0.0f, n * grain));
        col = mix(col, abyss, std::fmax(0.0f, -n * grain));
        col.a = 1.0f;
        return col;
    });
}

// Thin bright cracks, kept out of the rectangles in `calm`.
struct Box {
    float left, top, right, bottom;
    bool contains(float x, float y) const { return x >= left && x < right && y >= top && y < bottom; }
};

void cracks(Canvas& c, std::uint32_t seed, int count, float length, float strength, const std::vector<Box>& calm = {})
{
    Rng rng(seed);
    for (int i = 0; i < count; ++i) {
        const Point from{rng.uniform(0, float(c.width())), rng.uniform(0, float(c.height()))};
        const float angle = rng.uniform(0, 360) * degrees;
        const float len = rng.uniform(length * 0.5f, length);
        const Point to{from.x + std::cos(angle) * len, from.y + std::sin(angle) * len};
        const std::vector<Point> line = lightning(from, to, len * 0.15f, 4, rng);
        const float minX = std::fmin(from.x, to.x) - len * 0.3f, maxX = std::fmax(from.x, to.x) + len * 0.3f;
        const float minY = std::fmin(from.y, to.y) - len * 0.3f, maxY = std::fmax(from.y, to.y) + len * 0.3f;
        for (int y = std::max(0, int(minY)); y < std::min(c.height(), int(maxY) + 1); ++y) {
            for (int x = std::max(0, int(minX)); x < std::min(c.width(), int(maxX) + 1); ++x) {
                bool quiet = false;
                for (const Box& b : calm)
                    quiet = quiet || b.contains(x + 0.5f, y + 0.5f);
                if (quiet)
                    continue;
                const float d = sdPolyline(x + 0.5f, y + 0.5f, line, 0.4f);
                c.blend(x, y, withAlpha(frost, strength), coverage(d) + 0.25f * std::exp(-std::fmax(d, 0.0f) / 2.0f));
            }
        }
    }
}

// A rounded frame: a light rim with a darker inner line, along the rectangle
// (l, t)-(r, b).
void frame(Canvas& c, float l, float t, float r, float b, float radius, float thickness, Rgba rim)
{
    c.paint([&](float x, float y) {
        const float d = sdRoundRect(x, y, l, t, r, b, radius);
        const float ring = std::fabs(d + thickness / 2) - thickness / 2;
        const float shade = 0.75f + 0.25f * std::sin((x + y) * 0.02f);
        return withAlpha(mix(rim, white, 0.3f * shade), rim.a * coverage(ring));
    });
}

// ... along the whole canvas, `inset` pixels in.
void frame(Canvas& c, float inset, float radius, float thickness, Rgba rim)
{
    frame(c, inset, inset, c.width() - inset, c.height() - inset, radius, thickness, rim);
}

void roundPanel(Canvas& c, float l, float t, float r, float b, float radius, Rgba fill)
{
    c.paint([&](float x, float y) { return withAlpha(fill, fill.a * coverage(sdRoundRect(x, y, l, t, r, b, radius))); });
}

// Distance to a rounded rectangle of size (w, h) centred on (cx, cy), turned.
float sdTurnedBar(float x, float y, float cx, float cy, float w, float h, float turn)
{
    const float s = std::sin(-turn), co = std::cos(-turn);
    const float lx = (x - cx) * co - (y - cy) * s, ly = (x - cx) * s + (y - cy) * co;
    return sdRoundRect(lx, ly, -w / 2, -h / 2, w / 2, h / 2, std::fmin(w, h) / 2);
}

// A bolt of lightning from `anchor` running +x for `length` pixels, white.
Canvas bolt(int w, int h, Point anchor, float length, std::uint32_t seed)
{
    Canvas c(w, h);
    Rng rng(seed);
    const Point end{anchor.x + length, anchor.y + rng.uniform(-h * 0.1f, h * 0.1f)};
    std::vector<std::vector<Point>> strokes = {lightning(anchor, end, h * 0.22f, 6, rng)};
    for (int i = 0; i < 3; ++i) {
        const Point& from = strokes[0][static_cast<std::size_t>(8 + i * 17)];
        const Point to{from.x + rng.uniform(60, 140), from.y + rng.uniform(-h * 0.35f, h * 0.35f)};
        strokes.push_back(lightning(from, to, 18.0f, 4, rng));
    }
    c.paint([&](float x, float y) {
        float core = 0, glow = 0;
        for (std::size_t i = 0; i < strokes.size(); ++i) {
            const float width = i == 0 ? 1.6f : 0.9f;
            const float d = sdPolyline(x, y, strokes[i], width);
            core = std::fmax(core, coverage(d));
            glow = std::fmax(glow, std::exp(-std::fmax(d, 0.0f) / (i == 0 ? 7.0f : 4.0f)) * (i == 0 ? 0.55f : 0.35f));
        }
        return withAlpha(white, std::fmax(core, glow));
    });
    return c;
}

// The game view: one rink of pale ice inside the outer wall, the same from
// top to bottom, so that the texts over it (the message log, the game-over
// lines and the admin prompt in any team's colour, the names) and the dark
// paddles and lives arcs stand out wherever they are on the ring; deep water
// outside it.
Canvas arena(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    const float cx = 512, cy = 384;
    const Rgba ice = rgb(0xcfe4f2);
    c.paint([&](float x, float y) {
        const float r = std::hypot(x - cx, y - cy);
        const float n = fractalNoise(x, y, 140.0f, 4, 101) - 0.5f;
        Rgba col = mix(ice, frost, std::fmin(1.0f, r / 430.0f) * 0.6f);
        col = mix(col, snow, std::fmax(0.0f, n) * 0.5f);
        if (r > 430)
            col = mix(abyss, deep, 0.35f + n * 0.2f);
        col.a = 1;
        return col;
    });
    c.paint([&](float x, float y) {
        const float r = std::hypot(x - cx, y - cy);
        float a = 0.10f * coverage(std::fabs(r - 356.0f) - 18.0f);           // track band
        a = std::fmax(a, 0.30f * coverage(std::fabs(r - 338.0f) - 0.8f));     // its edges
        a = std::fmax(a, 0.30f * coverage(std::fabs(r - 374.0f) - 0.8f));
        a = std::fmax(a, 0.25f * coverage(std::fabs(r - 24.0f) - 1.0f));       // centre mark
        a = std::fmax(a, 0.25f * coverage(std::fmin(sdSegment(x, y, {cx - 8, cy}, {cx + 8, cy}, 1.0f),
                                                    sdSegment(x, y, {cx, cy - 8}, {cx, cy + 8}, 1.0f))));
        return withAlpha(sea, a);
    });
    c.paint([&](float x, float y) {
        const float r = std::hypot(x - cx, y - cy);
        float a = 0.8f * coverage(std::fabs(r - 430.0f) - 3.0f); // outer wall
        a = std::fmax(a, 0.25f * std::exp(-std::fabs(r - 430.0f) / 6.0f));
        return withAlpha(snow, a);
    });
    return c;
}

// The darkest water behind the chat history's lines while it shows: the top rows
// fade in (drawn at their size above the lines), the rest is even (stretched
// under them).
Canvas historyPlate(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    const float fade = h / 2.0f;
    c.paint([&](float x, float y) {
        const float n = fractalNoise(x, y, 60.0f, 3, 4601) - 0.5f;
        const float a = std::clamp(y / fade, 0.0f, 1.0f);
        return withAlpha(mix(rgb(0x000000), abyss, 0.3f + n * 0.3f), a);
    });
    return c;
}

// A white tag: under a small text drawn without its outline (the password
// prompt's line at a third of the font's size), white enough that even the
// darker item colours stand 4.5 : 1 from it.
Canvas whiteTag(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    roundPanel(c, 1, 1, w - 1.0f, h - 1.0f, 6, withAlpha(rgb(0xffffff), 1.0f));
    return c;
}

// The bar behind the replay browser's chosen row: white, so that the row's
// dark green stands out from it, with a frosty rim.
Canvas selectionBar(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    roundPanel(c, 1, 1, w - 1.0f, h - 1.0f, 8, withAlpha(rgb(0xffffff), 1.0f));
    frame(c, 1, 8, 1.5f, withAlpha(sea, 0.6f));
    return c;
}

// The darkest water behind the message log's lines, stretched under the rows
// they take, so that they read cleanly over whatever lies beneath (its red
// stands 4.5 : 1 only from a ground this dark).
Canvas logPlate(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    c.paint([&](float x, float y) {
        const float n = fractalNoise(x, y, 60.0f, 3, 4901) - 0.5f;
        const float d = sdRoundRect(x, y, 1, 1, w - 1.0f, h - 1.0f, 10);
        return withAlpha(mix(rgb(0x000000), abyss, 0.1f + n * 0.1f), coverage(d));
    });
    return c;
}

// Under the name of a player waiting for the next game in a team box: the
// name's faded white shows only on a ground this dark.
Canvas waitingPlate(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    roundPanel(c, 1, 1, w - 1.0f, h - 1.0f, 6, withAlpha(abyss, 1.0f));
    return c;
}

Canvas paddle(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    c.paint([&](float x, float y) {
        const float d = sdRoundRect(x, y, 3, 3, w - 3.0f, h - 3.0f, 12);
        const float across = std::fabs(x - w / 2.0f) / (w / 2.0f);
        const float grey = 1.0f - 0.35f * across * across;
        const float edge = d < 0 ? 1.0f : std::exp(-d / 1.5f);
        return Rgba{grey, grey, grey, edge};
    });
    return c;
}

Canvas ball(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    c.paint([&](float x, float y) {
        const float d = sdCircle(x, y, w / 2.0f, h / 2.0f, w / 2.0f - 1.0f);
        const float light = std::hypot(x - w * 0.38f, y - h * 0.35f) / w;
        float grey = 1.0f - 0.5f * std::fmin(1.0f, light * 1.4f);
        grey *= 1.0f - 0.7f * coverage(std::fabs(d + 1.5f) - 1.0f); // a dark rim, for the pale ice
        return Rgba{grey, grey, grey, coverage(d)};
    });
    return c;
}

Canvas loginBackground(int w, int h, const Typefaces& faces)
{
    Canvas c(w, h);
    iceGround(c, abyss, deep, 401, 0.5f);
    // The upper band holds the two fields and, whole, the lobby picture
    // below them (to y 601), so that no edge of the band runs through it.
    constexpr float bandTop = 404, bandBottom = 607;
    cracks(c, 402, 40, 160.0f, 0.25f, {{0, bandTop - 9, 1024, bandBottom + 10}, {0, 665, 1024, 752}});
    // Frosted bands behind the two fields and the buttons, and plates behind
    // the corner items: pale, so that the outlined texts of any colour read.
    const Rgba pane = rgb(0xb4cfe2);
    c.paint([&](float x, float y) {
        if ((y >= bandTop && y < bandBottom) || (y >= 675 && y < 743))
            return withAlpha(pane, 0.92f);
        const float corners = std::fmin(sdRoundRect(x, y, 6, 12, 100, 132, 8), sdRoundRect(x, y, 886, 12, 958, 48, 8));
        return withAlpha(pane, 0.92f * coverage(corners));
    });
    c.paint([&](float, float y) {
        const float line = std::fmin(std::fmin(std::fabs(y - bandTop), std::fabs(y - bandBottom)),
                                     std::fmin(std::fabs(y - 675), std::fabs(y - 743)));
        return withAlpha(frost, 0.6f * coverage(line - 0.5f));
    });
    // Below the floating floe's path, which keeps to the top 200 rows.
    faces.bold.setPixelSize(120);
    faces.bold.drawCentred(c, "Floeclash", 515, titleBaseline + 5, withAlpha(abyss, 0.8f));
    faces.bold.drawCentred(c, "Floeclash", 512, titleBaseline, snow);
    return c;
}

Canvas boardFrame(int w, int h, std::uint32_t seed)
{
    Canvas c(w, h);
    iceGround(c, sea, deep, seed, 0.6f);
    cracks(c, seed + 1, 12, 90.0f, 0.3f);
    roundPanel(c, 18, 18, w - 18.0f, h - 18.0f, 14, withAlpha(abyss, 0.92f));
    frame(c, 4, 16, 5, withAlpha(frost, 0.9f));
    frame(c, 16, 14, 2, withAlpha(frost, 0.6f));
    return c;
}

Canvas menuBoard(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    const float mid = w / 2.0f;
    c.paint([&](float x, float y) {
        const float d = sdRoundRect(x, y, 2, 2, w - 2.0f, boardBottom, 28);
        const float mx = std::fabs(x - mid); // mirrored, so the board is left-right symmetric
        const float n = fractalNoise(mx, y, 120.0f, 4, 701) - 0.5f;
        Rgba col = mix(sea, deep, y / boardBottom);
        col = mix(col, frost, std::fmax(0.0f, n) * 0.4f);
        return withAlpha(col, coverage(d));
    });
    frame(c, 2, 2, w - 2.0f, boardBottom, 28, 6, withAlpha(frost, 0.85f));
    // The base strip is see-through, so that what lies under it (the login
    // screen's status line and buttons under the password dialog) shows;
    // one crystal stands at each of its ends.
    c.paint([&](float x, float y) {
        const float mx = std::fabs(x - mid);
        const float d = sdPolygon(mid - 22.0f - mx, y - 610.0f, star({0, 0}, 19, 6, 6, -90));
        const float glowing = std::exp(-std::fmax(d, 0.0f) / 4.0f) * 0.3f;
        return withAlpha(frost, std::fmin(1.0f, 0.8f * coverage(d) + glowing));
    });
    return c;
}

// The options board's page: alternating bands, one round each row of the
// page, between the given tops (the last band runs to the bottom, so that
// "Custom Music:" lies inside it on the main page).
Canvas rowPanel(int w, int h, Rgba tint, const std::vector<float>& bandTops)
{
    Canvas c(w, h);
    c.paint([&](float x, float y) {
        const float d = sdRoundRect(x, y, 1, 1, w - 1.0f, h - 1.0f, 12);
        // Light enough for the outlined item texts.
        int band = -1;
        for (float top : bandTops)
            band += y >= top ? 1 : 0;
        const float a = (band >= 0 && band % 2 == 0) ? 0.32f : 0.2f;
        return withAlpha(tint, a * coverage(d));
    });
    frame(c, 1, 12, 2, withAlpha(frost, 0.5f));
    return c;
}

Canvas lightningStreak(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    Rng rng(3501);
    const std::vector<Point> line = lightning({0, h / 2.0f}, {w - 2.0f, h / 2.0f}, h * 0.35f, 4, rng);
    c.paint([&](float x, float y) {
        const float d = sdPolyline(x, y, line, 1.0f);
        const float fade = 1.0f - 0.6f * x / w;
        return withAlpha(white, fade * std::fmax(coverage(d), 0.5f * std::exp(-std::fmax(d, 0.0f) / 2.0f)));
    });
    return c;
}

Canvas spark(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    c.paint([&](float x, float y) {
        const float t = x / w;
        const float thick = (h / 2.0f) * (1.0f - 0.7f * t);
        const float across = std::fabs(y - h / 2.0f) / thick;
        const float a = (1.0f - t) * (1.0f - t) * std::fmax(0.0f, 1.0f - across * across);
        const float grey = 1.0f - 0.2f * t;
        return Rgba{grey, grey, grey, a};
    });
    return c;
}

Canvas glow(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    c.paint([&](float x, float y) {
        const float r = std::hypot(x - w / 2.0f, y - h / 2.0f) / (w / 2.0f);
        const float a = std::fmax(0.0f, 1.0f - r);
        return withAlpha(white, a * a);
    });
    return c;
}

Canvas musicBanner(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    c.paint([&](float x, float y) {
        // Square at the left (it slides in from off screen), round at the right.
        const float d = sdRoundRect(x, y, -40, 4, w - 2.0f, h - 4.0f, 28);
        // Opaque: where it slides over a team's panel, none of the panel's
        // names shows through round the track's name.
        const float shade = 0.1f * (y / h);
        return withAlpha(mix(mix(deep, abyss, 0.4f), abyss, shade), coverage(d));
    });
    c.paint([&](float x, float y) {
        const float d = sdRoundRect(x, y, -40, 4, w - 2.0f, h - 4.0f, 28);
        return withAlpha(frost, 0.7f * coverage(std::fabs(d + 1) - 1));
    });
    // A note in the last 100 pixels.
    c.paint([&](float x, float y) {
        const float head = sdCircle((x - 742) * 0.8f, y - 44, 0, 0, 7);
        const float head2 = sdCircle((x - 766) * 0.8f, y - 40, 0, 0, 7);
        const float stem = sdSegment(x, y, {748.5f, 44}, {748.5f, 16}, 1.5f);
        const float stem2 = sdSegment(x, y, {772.5f, 40}, {772.5f, 12}, 1.5f);
        const float beam = sdSegment(x, y, {748.5f, 17}, {772.5f, 13}, 3.0f);
        const float d = std::fmin(std::fmin(head, head2), std::fmin(std::fmin(stem, stem2), beam));
        return withAlpha(snow, coverage(d));
    });
    return c;
}

Canvas help(int w, int h, const Typefaces& faces)
{
    Canvas c(w, h);
    roundPanel(c, 3, 3, w - 3.0f, h - 3.0f, 18, withAlpha(abyss, 1.0f));
    c.paint([&](float x, float y) {
        return withAlpha(deep, 0.6f * (1.0f - y / h) * coverage(sdRoundRect(x, y, 3, 3, w - 3.0f, h - 3.0f, 18)));
    });
    frame(c, 3, 18, 4, withAlpha(frost, 1.0f));
    faces.bold.setPixelSize(40);
    faces.bold.drawCentred(c, "Help", w / 2, 62, snow);
    c.paint([&](float x, float y) { return withAlpha(frost, 0.6f * coverage(sdSegment(x, y, {60, 82}, {w - 60.0f, 82}, 1.0f))); });
    struct Row {
        const char* key;
        const char* action;
    };
    const Row rows[] = {
        {"Mouse, Left / Right", "steer the paddle"},
        {"Down", "brake"},
        {"Up", "jump"},
        {"Ctrl", "use a power-up"},
        {"Insert", "start the game (game admin)"},
        {"Enter", "chat"},
        {"/", "free the mouse pointer"},
        {"Tab", "show player names"},
        {"F2", "record a replay"},
        {"F3", "record every game"},
        {"F5 - F8", "particles, ball points, display, frame rate"},
        {"PageUp / PageDown", "replay speed"},
        {"Keypad +", "next music track"},
        {"Esc", "menu"},
        {"Alt+Enter", "full screen"},
        {"F1", "this help"},
    };
    int y = 122;
    for (const Row& row : rows) {
        faces.bold.setPixelSize(19);
        faces.bold.draw(c, row.key, 60, y, frost);
        faces.sans.setPixelSize(19);
        faces.sans.draw(c, row.action, 290, y, snow);
        y += 27;
    }
    return c;
}

// The lobby button over the login screen's lobby area (49, 480)-(414, 601):
// the area's parts that a click reaches, left of the server row (x < 140,
// y from 491) and under it (y from 566), make one L-shaped plate; the
// "Server:" label in the notch stays clear.
Canvas lobbyPicture(int w, int h, const Typefaces& faces)
{
    Canvas c(w, h);
    // The column ends left of the "Server:" label (screen x 138) and the bar
    // starts below the server row (to screen y 565), both with room to spare.
    const float columnRight = 80, columnTop = 12, barTop = 92;
    const auto plateDistance = [&](float x, float y) {
        return std::fmin(sdRoundRect(x, y, 2, columnTop, columnRight, h - 2.0f, 12),
                         sdRoundRect(x, y, 2, barTop, w - 2.0f, h - 2.0f, 12));
    };
    c.paint([&](float x, float y) {
        const float shade = 0.8f + 0.2f * (y / h);
        return withAlpha(mix(sea, deep, 0.45f), 0.92f * shade * coverage(plateDistance(x, y)));
    });
    c.paint([&](float x, float y) { return withAlpha(frost, 0.85f * coverage(std::fabs(plateDistance(x, y) + 1.5f) - 1.5f)); });
    const float gx = 45.5f, gy = 48, gr = 28;
    c.paint([&](float x, float y) {
        const float d = sdCircle(x, y, gx, gy, gr);
        if (d > 1)
            return Rgba{};
        const float lon = std::asin(std::clamp((x - gx) / gr, -1.0f, 1.0f));
        const float lat = (y - gy) / gr;
        float lines = 0;
        for (int i = -2; i <= 2; ++i) {
            lines = std::fmax(lines, coverage(std::fabs(lon - i * 0.55f) * gr - 0.8f));
            lines = std::fmax(lines, coverage(std::fabs(lat - i * 0.38f) * gr - 0.8f));
        }
        const Rgba sphere = mix(rgb(0x2e7fc0), rgb(0x0b2a4e), std::hypot(x - gx + 8, y - gy + 9) / (gr * 1.6f));
        return withAlpha(mix(sphere, snow, lines * 0.8f), coverage(d));
    });
    // In the buttons' orange; the screen tints it lighter when hovered.
    faces.bold.setPixelSize(28);
    faces.bold.drawCentred(c, "Lobby", (w + static_cast<int>(columnRight)) / 2, 114, rgb(0xf09028));
    return c;
}

// A rounded plate, dark (for light texts of its own) or pale (behind the
// lobby's outlined items), from the top of the canvas down to `bottom`
// (its foot; the canvas's height when 0).
Canvas plate(int w, int h, std::uint32_t seed, bool pale = false, int bottom = 0)
{
    Canvas c(w, h);
    const float foot = static_cast<float>(bottom > 0 ? bottom : h);
    c.paint([&](float x, float y) {
        const float d = sdRoundRect(x, y, 2, 2, w - 2.0f, foot - 2.0f, 16);
        const float n = fractalNoise(x, y, 60.0f, 3, seed) - 0.5f;
        const Rgba col = pale ? mix(rgb(0xb4cfe2), snow, 0.3f + n * 0.5f) : mix(deep, sea, 0.4f + n * 0.5f);
        return withAlpha(col, (pale ? 0.95f : 0.82f) * coverage(d));
    });
    frame(c, 2, 2, w - 2.0f, foot - 2.0f, 16, 3, withAlpha(pale ? sea : frost, 0.8f));
    return c;
}

Canvas playIcon(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    c.paint([&](float x, float y) {
        return withAlpha(rgb(0x38d050), coverage(sdPolygon(x, y, {{6, 3}, {21, 12}, {6, 21}})));
    });
    return c;
}

Canvas recordIcon(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    c.paint([&](float x, float y) { return withAlpha(rgb(0xe02828), coverage(sdCircle(x, y, 12, 12, 8))); });
    return c;
}

Canvas finishedIcon(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    c.paint([&](float x, float y) { return withAlpha(rgb(0x9a9a9a), coverage(sdRoundRect(x, y, 5, 5, 19, 19, 2))); });
    return c;
}

Canvas pausedIcon(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    c.paint([&](float x, float y) {
        const float d = std::fmin(sdRoundRect(x, y, 5, 4, 10, 20, 1), sdRoundRect(x, y, 14, 4, 19, 20, 1));
        return withAlpha(rgb(0xe8e8e8), coverage(d));
    });
    return c;
}

Canvas adminBar(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    c.paint([&](float x, float y) {
        const float d = sdRoundRect(x, y, 2, 10, w - 2.0f, h - 10.0f, 40);
        return withAlpha(mix(rgb(0xc8dceb), frost, y / h * 0.6f), 0.95f * coverage(d));
    });
    c.paint([&](float x, float y) {
        const float d = sdRoundRect(x, y, 2, 10, w - 2.0f, h - 10.0f, 40);
        return withAlpha(sea, 0.8f * coverage(std::fabs(d + 1.5f) - 1.5f));
    });
    return c;
}

Canvas introSplash(int w, int h, const Typefaces& faces)
{
    Canvas c(w, h);
    iceGround(c, deep, abyss, 2701, 0.8f);
    cracks(c, 2702, 60, 220.0f, 0.3f);
    c.paint([&](float x, float y) {
        const float r = std::hypot((x - w / 2.0f) / 1.6f, y - h / 2.0f);
        return withAlpha(frost, 0.25f * std::exp(-r / 140.0f));
    });
    faces.bold.setPixelSize(170);
    faces.bold.drawCentred(c, "Floeclash", w / 2 + 6, 412, withAlpha(abyss, 0.8f));
    faces.bold.drawCentred(c, "Floeclash", w / 2, 404, snow);
    // A card with round, see-through corners: tilted by the intro's shake
    // it shows no dark square corners over what lies behind it.
    c.maskAlpha([&](float x, float y) { return coverage(sdRoundRect(x, y, 1, 1, w - 1.0f, h - 1.0f, 40)); });
    return c;
}

Canvas introPaddles(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    const float cx = w / 2.0f, cy = h + 120.0f, r = 330.0f;
    c.paint([&](float x, float y) {
        const float rr = std::hypot(x - cx, y - cy);
        // Faded out towards the image's edges, so that it never ends in a cut.
        const float edge = std::fmin(std::fmin(x, w - x), std::fmin(y, h - y));
        const float fade = std::clamp((edge - 4.0f) / 60.0f, 0.0f, 1.0f);
        return withAlpha(frost, 0.25f * fade * coverage(std::fabs(rr - r) - 14.0f));
    });
    const Rgba colours[] = {rgb(0x303030), rgb(0xd83030), rgb(0x8a5a2a), rgb(0xe8d040)};
    for (int i = 0; i < 4; ++i) {
        const float angle = (-135.0f + i * 30.0f) * degrees;
        const float px = cx + std::cos(angle) * r, py = cy + std::sin(angle) * r;
        c.paint([&](float x, float y) {
            const float d = sdTurnedBar(x, y, px, py, 18, 70, angle);
            return withAlpha(mix(colours[i], white, 0.15f), coverage(d));
        });
        c.paint([&](float x, float y) {
            const float d = sdTurnedBar(x, y, px, py, 18, 70, angle);
            return withAlpha(snow, 0.8f * coverage(std::fabs(d + 1) - 1));
        });
    }
    c.paint([&](float x, float y) {
        const float d = sdCircle(x, y, cx + 20, 120, 16);
        const float shade = 1.0f - 0.5f * std::fmin(1.0f, std::hypot(x - cx - 14, y - 113) / 30.0f);
        return withAlpha(Rgba{shade, shade, shade, 1}, coverage(d));
    });
    return c;
}

// The intro's card at (660, 58): it ends above the splash's title, whose
// letters reach up to about screen y 315.
Canvas subtitlePlate(int w, int h, const Typefaces& faces)
{
    Canvas c = plate(w, h, 2901, false, 250);
    faces.bold.setPixelSize(30);
    faces.bold.drawCentred(c, "Four teams.", w / 2, 100, snow);
    faces.bold.drawCentred(c, "One ball.", w / 2, 160, snow);
    faces.bold.drawCentred(c, "Thin ice.", w / 2, 220, frost);
    return c;
}

Canvas innerSheet(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    const float mid = w / 2.0f;
    c.paint([&](float x, float y) {
        const float mx = std::fabs(x - mid);
        const float n = fractalNoise(mx, y, 90.0f, 4, 3301) - 0.5f;
        const Rgba col = mix(rgb(0xc8dceb), rgb(0xdceaf4), 0.5f + n * 0.6f);
        return withAlpha(col, 0.9f * coverage(sdRoundRect(x, y, 1, 1, w - 1.0f, h - 1.0f, 18)));
    });
    return c;
}

Canvas teamInnerFrame(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    // Pale, so that the team names in their colours (black the darkest) read.
    roundPanel(c, 2, 2, w - 2.0f, h - 2.0f, 14, withAlpha(rgb(0xc8dceb), 0.95f));
    // The strip behind "Select your team:", round its letters (the title's
    // top at screen y 145, its letters from about 157 to 176; this texture
    // lies at y 109).
    roundPanel(c, 12, 38, w - 12.0f, 76, 10, withAlpha(snow, 0.9f));
    frame(c, 2, 14, 3, withAlpha(frost, 0.8f));
    return c;
}

Canvas iconTeleport(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    c.paint([&](float x, float y) {
        const float dx = x - w / 2.0f, dy = y - h / 2.0f;
        const float r = std::hypot(dx, dy);
        const float a = std::atan2(dy, dx);
        const float arm = std::fabs(std::sin(a * 2.0f + r * 0.9f));
        const float inside = coverage(r - 7.5f);
        return withAlpha(mix(rgb(0x7040e0), rgb(0x40e0ff), arm), inside * (0.5f + 0.5f * arm));
    });
    return c;
}

Canvas iconFlashbang(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    const std::vector<Point> burst = star({8, 8}, 7.5f, 3.0f, 8);
    c.paint([&](float x, float y) {
        const float d = sdPolygon(x, y, burst);
        return withAlpha(mix(rgb(0xfff8c0), rgb(0xffc020), std::hypot(x - 8, y - 8) / 8.0f), coverage(d));
    });
    return c;
}

// A mine: dark steel for the pale ice, or `light` steel for the held
// power-up's icon on the dark team panels.
Canvas spikyBall(int w, int h, float radius, float spikes, bool light = false)
{
    Canvas c(w, h);
    const float cx = w / 2.0f, cy = h / 2.0f;
    const std::vector<Point> spiky = star({cx, cy}, spikes, radius * 0.8f, 8);
    const float base = light ? 0.62f : 0.25f;
    c.paint([&](float x, float y) {
        const float d = std::fmin(sdCircle(x, y, cx, cy, radius), sdPolygon(x, y, spiky));
        const float shade = base + 0.3f * (1.0f - std::fmin(1.0f, std::hypot(x - cx + 2, y - cy + 2) / radius));
        return withAlpha(Rgba{shade, shade, shade * 1.1f, 1}, coverage(d));
    });
    c.paint([&](float x, float y) { return withAlpha(rgb(0xff3020), coverage(sdCircle(x, y, cx, cy, radius * 0.28f))); });
    return c;
}

Canvas armedHalo(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    c.paint([&](float x, float y) {
        const float d = sdRing(x, y, w / 2.0f, h / 2.0f, 12.0f, 1.5f);
        return withAlpha(white, std::fmax(coverage(d), 0.5f * std::exp(-std::fmax(d, 0.0f) / 1.5f)));
    });
    return c;
}

Canvas padlock(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    c.paint([&](float x, float y) {
        const float shackle = y < 52 ? sdRing(x, y, 55, 44, 22, 6) : sdRoundRect(x, y, 27, 40, 39, 56, 2);
        const float shackle2 = y < 52 ? 1e9f : sdRoundRect(x, y, 71, 40, 83, 56, 2);
        const float d = std::fmin(shackle, shackle2);
        return withAlpha(rgb(0xb8c4cc), coverage(d));
    });
    c.paint([&](float x, float y) {
        const float d = sdRoundRect(x, y, 18, 50, 92, 104, 10);
        return withAlpha(mix(rgb(0xf0c850), rgb(0xb08020), y / h), coverage(d));
    });
    c.paint([&](float x, float y) {
        const float d = std::fmin(sdCircle(x, y, 55, 72, 7), sdPolygon(x, y, {{51, 74}, {59, 74}, {61, 92}, {49, 92}}));
        return withAlpha(rgb(0x3a2a10), coverage(d));
    });
    return c;
}

Canvas crackle(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    Rng rng(4401);
    std::vector<std::vector<Point>> strokes;
    for (int i = 0; i < 14; ++i) {
        const Point a{rng.uniform(0, float(w)), rng.uniform(0, float(h))};
        const Point b{a.x + rng.uniform(-70, 70), a.y + rng.uniform(-70, 70)};
        strokes.push_back(lightning(a, b, 14.0f, 4, rng));
    }
    c.paint([&](float x, float y) {
        float a = 0;
        for (const auto& s : strokes) {
            const float d = sdPolyline(x, y, s, 0.7f);
            a = std::fmax(a, std::fmax(coverage(d), 0.4f * std::exp(-std::fmax(d, 0.0f) / 2.5f)));
        }
        return withAlpha(white, a);
    });
    return c;
}

Canvas floe(int w, int h, const Typefaces&)
{
    Canvas c(w, h);
    Rng rng(4501);
    std::vector<Point> outline;
    for (int i = 0; i < 11; ++i) {
        const float angle = i * 360.0f / 11 * degrees;
        const float r = rng.uniform(0.78f, 1.0f);
        outline.push_back({w / 2.0f + std::cos(angle) * (w / 2.0f - 5) * r, h / 2.0f + std::sin(angle) * (h / 2.0f - 5) * r});
    }
    c.paint([&](float x, float y) {
        const float d = sdPolygon(x, y, outline);
        const float n = fractalNoise(x, y, 30.0f, 3, 4502);
        Rgba col = mix(snow, frost, std::fmin(1.0f, -d / 25.0f) * 0.7f + n * 0.3f);
        if (d > -3)
            col = rgb(0x4a7ea8); // its own outline
        return withAlpha(col, coverage(d));
    });
    return c;
}

using Painter = std::function<Canvas(int, int, const Typefaces&)>;

const std::map<int, Painter>& painters()
{
    static const std::map<int, Painter> table = {
        {1, arena},
        {2, paddle},
        {3, ball},
        {4, loginBackground},
        {5, [](int w, int h, const Typefaces&) { return boardFrame(w, h, 501); }},
        {7, menuBoard},
        // The main page's rows: speed, mode, volume, pitch, custom music.
        {8, [](int w, int h, const Typefaces&) { return rowPanel(w, h, deep, {20, 76, 132, 188, 244}); }},
        {10, [](int w, int h, const Typefaces&) { return bolt(w, h, {13, 125}, 565, 1001); }},
        {11, [](int w, int h, const Typefaces&) { return bolt(w, h, {80, 43}, 565, 1101); }},
        {12, [](int w, int h, const Typefaces&) { return bolt(w, h, {35, 128}, 565, 1201); }},
        {13, [](int w, int h, const Typefaces&) { return bolt(w, h, {64, 89}, 565, 1301); }},
        {14, spark},
        {15, glow},
        {19, musicBanner},
        {20, help},
        // More options: the limits, power-ups, mode, server name and
        // recording, each row amid its band (the page lies at screen y 193).
        {21, [](int w, int h, const Typefaces&) { return rowPanel(w, h, mix(deep, sea, 0.5f), {12, 66, 116, 166, 236}); }},
        {22, lobbyPicture},
        {23, [](int w, int h, const Typefaces&) { return plate(w, h, 2301, true); }},
        {24, playIcon},
        {25, recordIcon},
        {26, adminBar},
        {27, introSplash},
        {28, introPaddles},
        {29, subtitlePlate},
        {30, finishedIcon},
        {31, pausedIcon},
        {32, [](int w, int h, const Typefaces&) { return plate(w, h, 3201, true); }},
        {33, innerSheet},
        {34, teamInnerFrame},
        {35, lightningStreak},
        {36, iconTeleport},
        {37, iconFlashbang},
        {38, [](int w, int h, const Typefaces&) { return spikyBall(w, h, 4.5f, 7.5f, true); }},
        {39, [](int w, int h, const Typefaces&) { return spikyBall(w, h, 7.0f, 11.5f); }},
        {40, armedHalo},
        {41, padlock},
        {44, crackle},
        {45, floe},
        {46, historyPlate},
        {47, whiteTag},
        {48, selectionBar},
        {49, logPlate},
        {50, waitingPlate},
    };
    return table;
}

} // namespace

Canvas drawTexture(const TextureSpec& entry, const Typefaces& faces)
{
    const auto it = painters().find(entry.id);
    if (it == painters().end())
        throw std::runtime_error("no painter for texture " + std::to_string(entry.id));
    return it->second(entry.width, entry.height, faces);
}

} // namespace assets
