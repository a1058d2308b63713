// The drawing interface on the library: surfaces and fonts asked from the
// resource managers by id at every call.
#include "client/app/display/graphics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include <ClanLib/display.h>

#include "client/app/display/dark_ink.h"
#include "client/app/display/sprite_batch.h"
#include "client/globals.h"
#include "protocol/geometry.h"

namespace {

// Alpha is the top byte; the shift alone already yields 0..255.
CL_Color colourOf(Argb argb)
{
    return CL_Color((argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff, argb >> 24);
}

CL_Rect rectOf(const Rect& r) { return CL_Rect(r.left, r.top, r.right, r.bottom); }

// A font and its plain twin share scale, colour and letter spacing; a text
// too dark for the outline, drawn so small that the outline would be thinner
// than a pixel, or laid on a plate of its own, is measured and drawn from the
// twin (its letters and metrics are the same).
class LibraryFont : public GameFont {
public:
    // Holds only the id and three flags; every call looks the fonts up anew in the font manager.
    explicit LibraryFont(int id) : id_(id) {}

    bool isGlyph(unsigned char letter) override
    {
        CL_Font* f = get();
        return f && f->is_glyph(letter);
    }
    // Measures with the font that get() picks, so a width matches the font the next draw uses.
    int width(const std::string& text) override
    {
        CL_Font* f = get();
        return f ? f->get_width(text) : 0;
    }
    int height(const std::string& text) override
    {
        CL_Font* f = get();
        return f ? f->get_height(text) : 0;
    }
    int wrappedHeight(const std::string& text, int width, int height) override
    {
        CL_Font* f = get();
        return f ? f->get_height(text, CL_Size(width, height)) : 0;
    }
    // The smaller absolute scale decides, so a mirrored, negative scale counts by its size. A font
    // the manager lacks clears small_. Example: outline 1 at scale (2, 0.5) gives 0.5, under 0.75,
    // so the twin is used.
    void setScale(float x, float y) override
    {
        each([&](CL_Font& f) { f.set_scale(x, y); });
        const OutlinedFont* f = fontManager.get(id_);
        small_ = f && tooSmallForOutline(f->outline(), std::min(std::fabs(x), std::fabs(y)));
    }
    // The colour goes to both fonts, so it holds whichever of them get() picks later.
    void setColour(Argb colour) override
    {
        dark_ = tooDarkForOutline(colour);
        each([&](CL_Font& f) { f.set_color(colourOf(colour)); });
    }
    void setOnPlate(bool onPlate) override { onPlate_ = onPlate; }
    int spacing() override
    {
        CL_Font* f = get();
        return f ? f->get_width_offset() : 0;
    }
    void setSpacing(int spacing) override
    {
        each([&](CL_Font& f) { f.set_width_offset(spacing); });
    }
    void draw(int x, int y, const std::string& text) override
    {
        if (CL_Font* f = get())
            f->draw(x, y, text);
    }
    void drawIn(const Rect& rect, const std::string& text) override
    {
        if (CL_Font* f = get())
            f->draw(rectOf(rect), text);
    }

private:
    // The game's fonts 1 to 3 have twins; any other id draws every colour
    // itself.
    CL_Font* twin() { return id_ >= 1 && id_ <= 3 ? fontManager.get(id_ + plainFontTwin) : nullptr; }
    // The twin is taken when any of the three flags holds and the twin is loaded. Otherwise, or
    // when the twin is missing, the outlined font is used.
    CL_Font* get()
    {
        if (dark_ || small_ || onPlate_)
            if (CL_Font* plain = twin())
                return plain;
        return fontManager.get(id_);
    }
    // Applies a setting to the font and its twin alike, skipping whichever is not loaded, so both
    // stay in step.
    template <class F>
    void each(F f)
    {
        if (CL_Font* font = fontManager.get(id_))
            f(*font);
        if (CL_Font* plain = twin())
            f(*plain);
    }
    int id_;
    bool dark_ = false;
    bool small_ = false;
    bool onPlate_ = false;
};

class LibraryGraphics : public Graphics {
public:
    GameFont& font(int id) override
    {
        // One LibraryFont per id, created on first request and kept in the map, so its flags and
        // the returned reference outlive the call.
        std::unique_ptr<LibraryFont>& f = fonts_[id];
        if (!f)
            f = std::make_unique<LibraryFont>(id);
        return *f;
    }
    void load(int id) override { textureManager.load(id); }
    std::optional<int> surfaceWidth(int id) override
    {
        CL_Surface* s = textureManager.get(id);
        return s ? std::optional<int>(s->get_width()) : std::nullopt;
    }
    // When styled gives null because the texture does not load, nothing is drawn.
    void draw(int id, int x, int y, const SurfaceLook& look) override
    {
        if (CL_Surface* s = styled(id, look))
            s->draw(x, y);
    }
    void drawSprites(int id, std::span<const Sprite> sprites) override
    {
        // Every sprite names the same id, so s ends as that surface. When no sprite's surface
        // loads, nothing is added or drawn.
        CL_Surface* s = nullptr;
        for (const Sprite& sprite : sprites)
            if ((s = styled(id, sprite.look)))
                batch_.add(*s, sprite.x, sprite.y);
        if (s)
            batch_.draw(*s);
    }
    void drawPlacements(std::span<const Placement> draws) override
    {
        // Without one sheet holding all the ids, the draws go one by one through the base version.
        SurfaceSheet* sheet = sheetOf(draws);
        if (!sheet) {
            Graphics::drawPlacements(draws);
            return;
        }
        for (const Placement& p : draws)
            batch_.addPart(*sheet->place(p.id), p.x, p.y, p.colour);
        batch_.draw(sheet->surface());
    }
    void drawStretched(int id, const Rect& to) override
    {
        if (CL_Surface* s = styled(id, {}))
            s->draw(rectOf(to));
    }
    void drawPart(int id, const Rect& from, const Rect& to, const SurfaceLook& look) override
    {
        if (CL_Surface* s = styled(id, look))
            s->draw(rectOf(from), rectOf(to));
    }
    void fill(const Rect& rect, Argb colour) override
    {
        CL_Display::fill_rect(CL_Rectf(rect.left, rect.top, rect.right, rect.bottom), colourOf(colour));
    }
    void fillGradient(const Rect& rect, Argb topLeft, Argb topRight, Argb bottomLeft, Argb bottomRight) override
    {
        CL_Display::fill_rect(CL_Rectf(rect.left, rect.top, rect.right, rect.bottom),
                              CL_Gradient(colourOf(topLeft), colourOf(topRight), colourOf(bottomLeft), colourOf(bottomRight)));
    }
    void line(Point from, Point to, Argb colour) override
    {
        CL_Display::draw_line(from.x, from.y, to.x, to.y, colourOf(colour));
    }
    void quad(const Point (&c)[4], Argb colour) override
    {
        CL_Display::fill_quad(CL_Quad(c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y), colourOf(colour));
    }
    void outline(const Rect& rect, Argb colour) override
    {
        CL_Display::draw_rect(CL_Rectf(rect.left, rect.top, rect.right, rect.bottom), colourOf(colour));
    }
    void pushTransform() override { CL_Display::push_modelview(); }
    void translate(double x, double y) override { CL_Display::add_translate(x, y); }
    void rotate(double degrees) override { CL_Display::add_rotate(degrees, 0.0, 0.0, 1.0); }
    void popTransform() override { CL_Display::pop_modelview(); }
    void flip() override { CL_Display::flip(); }

private:
    // The surface with the look set, or null when it cannot be loaded.
    static CL_Surface* styled(int id, const SurfaceLook& look)
    {
        // Every field of the look is written to the shared surface, so no setting from an earlier
        // draw of the same id carries over.
        CL_Surface* s = textureManager.get(id);
        if (s) {
            s->set_color(look.red, look.green, look.blue, look.alpha);
            s->set_scale(look.scaleX, look.scaleY);
            // The library brings an angle into one turn by steps of 360, which
            // never end for a huge one: it gets the remainder.
            s->set_angle(foldAngle(look.angle));
            switch (look.origin) {
            case Origin::TopLeft:
                s->set_alignment(origin_top_left, 0, 0);
                s->set_rotation_hotspot(origin_center, 0, 0);
                break;
            case Origin::Center:
                s->set_alignment(origin_center, 0, 0);
                s->set_rotation_hotspot(origin_center, 0, 0);
                break;
            case Origin::CenterLeft:
                s->set_alignment(origin_center_left, 0, 0);
                s->set_rotation_hotspot(origin_center_left, 0, 0);
                break;
            // The alignment shifts the image by (-anchorX, -anchorY) from its top left, and the
            // rotation hotspot sits at that same pixel.
            case Origin::Anchor:
                s->set_alignment(origin_top_left, -look.anchorX, -look.anchorY);
                s->set_rotation_hotspot(origin_top_left, look.anchorX, look.anchorY);
                break;
            }
        }
        return s;
    }

    // The sheet of the surfaces that `draws` name.
    static SurfaceSheet* sheetOf(std::span<const Placement> draws)
    {
        std::vector<int> ids;
        for (const Placement& p : draws)
            ids.push_back(p.id);
        // Sorting and then unique leave each id once, in ascending order, so repeated or reordered
        // draws ask for the same sheet.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return textureManager.sheet(ids);
    }

    std::map<int, std::unique_ptr<LibraryFont>> fonts_;
    SpriteBatch batch_;
};

// The default drawing target; graphics() returns it until a ScopedGraphics replaces it.
LibraryGraphics libraryGraphics;
Graphics* current = &libraryGraphics;

} // namespace

// Example: 0x80FF0000 gives red 1, green 0, blue 0 and alpha about 0.502.
SurfaceLook lookOf(Argb colour)
{
    SurfaceLook look;
    look.red = static_cast<float>((colour >> 16) & 0xff) / 255.0f;
    look.green = static_cast<float>((colour >> 8) & 0xff) / 255.0f;
    look.blue = static_cast<float>(colour & 0xff) / 255.0f;
    look.alpha = static_cast<float>(colour >> 24) / 255.0f;
    return look;
}

Graphics& graphics() { return *current; }

// Each scope keeps the pointer it replaced and puts it back when it ends, so nested scopes have to
// end in reverse order.
ScopedGraphics::ScopedGraphics(Graphics& replacement) : previous_(current) { current = &replacement; }
ScopedGraphics::~ScopedGraphics() { current = previous_; }
