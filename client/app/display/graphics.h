#pragma once
// What the login screen and its widgets draw with: surfaces and fonts of the
// resource managers by id, fills and the transform stack. The library's
// version draws; tests install a recorder with ScopedGraphics.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    // Every edge counts as inside.
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool operator==(const Rect&) const = default;
};

// 0xAARRGGBB.
using Argb = std::uint32_t;

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// Which point of a surface lands on the drawing position; the surface turns
// about the same point. TopLeft turns about the (scaled) image centre, as the
// library does by default; Anchor puts image pixel (anchorX, anchorY) on the
// position and turns about it.
enum class Origin { TopLeft, Center, CenterLeft, Anchor };

// How a surface is drawn: colour components 0..1, scale, rotation in degrees
// (clockwise), alignment. Every draw sets the whole look.
struct SurfaceLook {
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float alpha = 1.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float angle = 0.0f;
    Origin origin = Origin::TopLeft;
    int anchorX = 0;
    int anchorY = 0;
};

// The look of an ARGB colour (each channel / 255).
SurfaceLook lookOf(Argb colour);

// One draw of a surface among many: where and how.
struct Sprite {
    int x = 0;
    int y = 0;
    SurfaceLook look;
};

// One draw among draws of several surfaces: the surface, neither turned nor
// scaled, its top left at (x, y), tinted with `colour`.
struct Placement {
    int id = 0;
    int x = 0;
    int y = 0;
    Argb colour = 0xFFFFFFFF;
};

// One font of the font manager. Scale, colour and letter spacing stay set on
// the font until changed, as the library keeps them. A font that failed to
// load measures 0, has no glyphs and draws nothing.
class GameFont {
public:
    virtual ~GameFont() = default;
    virtual bool isGlyph(unsigned char letter) = 0;
    virtual int width(const std::string& text) = 0;
    virtual int height(const std::string& text) = 0;
    // The height of `text` wrapped at blanks within width x height.
    virtual int wrappedHeight(const std::string& text, int width, int height) = 0;
    virtual void setScale(float x, float y) = 0;
    virtual void setColour(Argb colour) = 0;
    // The next texts lie on a plate of their own, pale enough for their
    // colour: they are drawn without the outline (until set back).
    virtual void setOnPlate(bool onPlate) = 0;
    virtual int spacing() = 0;
    virtual void setSpacing(int spacing) = 0;
    // Top-left corner at (x, y), one line.
    virtual void draw(int x, int y, const std::string& text) = 0;
    // Wrapped at blanks inside `rect`; lines that do not fit whole are left out.
    virtual void drawIn(const Rect& rect, const std::string& text) = 0;
};

class Graphics {
public:
    virtual ~Graphics() = default;
    virtual GameFont& font(int id) = 0;
    // Loads a texture ahead of its first draw; a failure shows in the log.
    virtual void load(int id) = 0;
    // The width of a texture, or nothing when it cannot be loaded.
    virtual std::optional<int> surfaceWidth(int id) = 0;
    // Missing textures draw nothing.
    virtual void draw(int id, int x, int y, const SurfaceLook& look = {}) = 0;
    // The same surface many times, each as `draw` would, later ones over
    // earlier ones. The library's version hands them to the renderer in one
    // go; one by one, each change of colour would end a batch.
    virtual void drawSprites(int id, std::span<const Sprite> sprites)
    {
        for (const Sprite& s : sprites)
            draw(id, s.x, s.y, s.look);
    }
    // Draws of several surfaces, later ones over earlier ones. The library's
    // version hands them to the renderer in one go; one by one, each change
    // of surface would end a batch.
    virtual void drawPlacements(std::span<const Placement> draws)
    {
        for (const Placement& p : draws)
            draw(p.id, p.x, p.y, lookOf(p.colour));
    }
    virtual void drawStretched(int id, const Rect& to) = 0;
    // The part `from` of the texture into `to`, turned about `to`'s centre.
    virtual void drawPart(int id, const Rect& from, const Rect& to, const SurfaceLook& look = {}) = 0;
    virtual void fill(const Rect& rect, Argb colour) = 0;
    // Blends the four corner colours across the rectangle.
    virtual void fillGradient(const Rect& rect, Argb topLeft, Argb topRight, Argb bottomLeft, Argb bottomRight) = 0;
    // The end point is not drawn.
    virtual void line(Point from, Point to, Argb colour) = 0;
    // Filled, corners in order.
    virtual void quad(const Point (&corners)[4], Argb colour) = 0;
    // Covers left..right-1 and top..bottom-1.
    virtual void outline(const Rect& rect, Argb colour) = 0;
    // The transform stack: push copies the current transform, the operations
    // change the current one, pop restores the pushed one.
    virtual void pushTransform() = 0;
    virtual void translate(double x, double y) = 0;
    virtual void rotate(double degrees) = 0;
    virtual void popTransform() = 0;
    virtual void flip() = 0;
};

Graphics& graphics();

class ScopedGraphics {
public:
    explicit ScopedGraphics(Graphics& replacement);
    ~ScopedGraphics();
    ScopedGraphics(const ScopedGraphics&) = delete;
    ScopedGraphics& operator=(const ScopedGraphics&) = delete;

private:
    Graphics* previous_;
};
