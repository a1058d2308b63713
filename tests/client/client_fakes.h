#pragma once
// Recording stand-ins for what the game program's screens draw and play
// with: fonts, graphics, the sound sink and the held keys.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/app/display/graphics.h"
#include "client/app/input/keys.h"
#include "client/app/scene.h"
#include "client/audio/sound_sink.h"

namespace fakes {

// A scene that does nothing: stands in for the screens around the one tested.
class ProbeScene : public cScene {
public:
    bool init() override { return true; }
    bool deinit() override { return true; }
    bool frame() override { return true; }
    bool connectInput() override { return true; }
};

// Every glyph advances trunc((width + spacing) x scale), as the library's
// bitmap fonts do; the blank has no glyph but advances too.
class FakeFont : public GameFont {
public:
    struct Drawn {
        int x, y;
        std::string text;
        Argb colour;
        float scale;
        std::optional<Rect> into; // drawn into a rectangle
        bool onPlate = false;
    };

    int glyphWidth = 10;
    int blankWidth = 12;
    int lineHeight = 56;
    std::map<char, int> widths;   // glyphs of their own width
    std::set<char> missing;       // letters without a glyph
    float scaleX = 1.0f, scaleY = 1.0f;
    Argb colour = 0xffffffff;
    int letterSpacing = 0;
    bool onPlate = false;
    std::vector<Drawn> drawn;

    bool isGlyph(unsigned char letter) override
    {
        return letter > 0x20 && letter != 0x7f && !missing.count(static_cast<char>(letter));
    }
    int width(const std::string& text) override
    {
        int total = 0;
        for (char c : text) {
            const auto it = widths.find(c);
            const int w = c == ' ' ? blankWidth : it != widths.end() ? it->second : glyphWidth;
            total += static_cast<int>((w + letterSpacing) * scaleX);
        }
        return total;
    }
    int height(const std::string&) override { return static_cast<int>(lineHeight * scaleY); }
    // One line for every `width` pixels the text takes, at least one.
    int wrappedHeight(const std::string& text, int w, int) override
    {
        const int lines = w > 0 ? std::max(1, (width(text) + w - 1) / w) : 1;
        return lines * height(text);
    }
    void setScale(float x, float y) override
    {
        scaleX = x;
        scaleY = y;
    }
    void setColour(Argb c) override { colour = c; }
    void setOnPlate(bool p) override { onPlate = p; }
    int spacing() override { return letterSpacing; }
    void setSpacing(int s) override { letterSpacing = s; }
    void draw(int x, int y, const std::string& text) override
    {
        drawn.push_back({x, y, text, colour, scaleX, {}, onPlate});
    }
    void drawIn(const Rect& rect, const std::string& text) override
    {
        drawn.push_back({rect.left, rect.top, text, colour, scaleX, rect, onPlate});
    }

    // The last drawing of `text`, if any.
    const Drawn* find(const std::string& text) const
    {
        for (auto it = drawn.rbegin(); it != drawn.rend(); ++it)
            if (it->text == text)
                return &*it;
        return nullptr;
    }
};

class FakeGraphics : public Graphics {
public:
    struct Call {
        // "draw", "stretch", "part", "fill", "gradient", "line", "quad", "outline", "push",
        // "translate", "rotate", "pop", "flip"
        std::string what;
        int id = 0;
        int x = 0, y = 0;
        SurfaceLook look;
        Rect rect;
        Rect from;
        std::vector<Point> points;
        Argb colour = 0;
        std::vector<Argb> corners; // of a gradient: top left, top right, bottom left, bottom right
        double a = 0, b = 0;
    };

    std::map<int, FakeFont> fonts;
    std::map<int, int> surfaceWidths; // textures that exist, by width
    std::vector<Call> calls;
    std::vector<int> loaded;

    FakeGraphics()
    {
        for (int id : {4, 7, 22, 27, 28, 29, 33, 41, 45})
            surfaceWidths[id] = 100;
        surfaceWidths[45] = 200;
    }

    GameFont& font(int id) override { return fonts[id]; }
    void load(int id) override { loaded.push_back(id); }
    std::optional<int> surfaceWidth(int id) override
    {
        const auto it = surfaceWidths.find(id);
        return it == surfaceWidths.end() ? std::nullopt : std::optional<int>(it->second);
    }
    void draw(int id, int x, int y, const SurfaceLook& look) override
    {
        if (!surfaceWidths.count(id))
            return;
        Call& c = add("draw", id);
        c.x = x;
        c.y = y;
        c.look = look;
    }
    void drawStretched(int id, const Rect& to) override { add("stretch", id).rect = to; }
    void drawPart(int id, const Rect& from, const Rect& to, const SurfaceLook& look) override
    {
        if (!surfaceWidths.count(id))
            return;
        Call& c = add("part", id);
        c.rect = to;
        c.from = from;
        c.look = look;
    }
    void line(Point from, Point to, Argb colour) override
    {
        Call& c = add("line");
        c.points = {from, to};
        c.colour = colour;
    }
    void quad(const Point (&corners)[4], Argb colour) override
    {
        Call& c = add("quad");
        c.points.assign(corners, corners + 4);
        c.colour = colour;
    }
    void outline(const Rect& rect, Argb colour) override
    {
        Call& c = add("outline");
        c.rect = rect;
        c.colour = colour;
    }
    void fill(const Rect& rect, Argb colour) override
    {
        Call& c = add("fill");
        c.rect = rect;
        c.colour = colour;
    }
    void fillGradient(const Rect& rect, Argb tl, Argb tr, Argb bl, Argb br) override
    {
        Call& c = add("gradient");
        c.rect = rect;
        c.corners = {tl, tr, bl, br};
    }
    void pushTransform() override { add("push"); }
    void translate(double x, double y) override
    {
        Call& c = add("translate");
        c.a = x;
        c.b = y;
    }
    void rotate(double degrees) override { add("rotate").a = degrees; }
    void popTransform() override { add("pop"); }
    void flip() override { add("flip"); }

    // The draws of one texture, in order.
    std::vector<Call> drawsOf(int id) const
    {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.what == "draw" && c.id == id)
                out.push_back(c);
        return out;
    }
    std::vector<Call> callsNamed(const std::string& what) const
    {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.what == what)
                out.push_back(c);
        return out;
    }
    Call& add(const std::string& what, int id = 0)
    {
        Call c;
        c.what = what;
        c.id = id;
        calls.push_back(c);
        return calls.back();
    }
    void clear()
    {
        calls.clear();
        for (auto& [id, f] : fonts)
            f.drawn.clear();
    }
};

// A track that plays until told to end.
class FakeTrack : public MusicTrack {
public:
    struct State {
        std::string path;
        bool playing = false;
        bool stopped = false;
        bool openFailed = false; // the file turned out not to open (it was opened off the main thread)
        float volume = 1.0f;
        float speed = 1.0f;
        int position = -1;
        std::vector<std::string> calls; // "volume", "play", "position", "stop"
    };
    explicit FakeTrack(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void play() override
    {
        state_->playing = true;
        state_->calls.push_back("play");
    }
    void stop() override
    {
        state_->playing = false;
        state_->stopped = true;
        state_->calls.push_back("stop");
    }
    bool isPlaying() override { return state_->playing && !state_->openFailed; }
    bool openFailed() override { return state_->openFailed; }
    void setVolume(float v) override
    {
        state_->volume = v;
        state_->calls.push_back("volume");
    }
    void setPosition(int p) override
    {
        state_->position = p;
        state_->calls.push_back("position");
    }
    void setSpeedFactor(float f) override { state_->speed = f; }
    float speedFactor() override { return state_->speed; }

private:
    std::shared_ptr<State> state_;
};

// A session that remembers what was done to it.
struct FakeSessionState : SoundSessionBackend {
    int id = 0;
    bool playing = true;
    int plays = 1;
    int stops = 0;
    float volume = 1.0f;
    bool looping = false;
    float speedFactor = 1.0f;
    int length = 1000;
    void play() override
    {
        playing = true;
        ++plays;
    }
    void stop() override
    {
        playing = false;
        ++stops;
    }
    bool isPlaying() override { return playing; }
    void setVolume(float v) override { volume = v; }
    void setLooping(bool l) override { looping = l; }
    void setSpeedFactor(float f) override { speedFactor = f; }
    void setPan(float) override {}
    void setPosition(int) override {}
    int getLength() override { return length; }
};

class RecordingSounds : public SoundSink {
public:
    std::vector<int> played;
    float globalVolume = 1.0f;
    std::set<std::string> unplayable;                    // paths whose tracks cannot be opened
    std::vector<std::shared_ptr<FakeTrack::State>> tracks; // every track opened, in order
    std::vector<std::string> asked;                        // every path asked for, opened or not

    // Every session handed out, in order.
    std::vector<std::shared_ptr<FakeSessionState>> sessions;
    SoundSession play(int id) override
    {
        played.push_back(id);
        auto state = std::make_shared<FakeSessionState>();
        state->id = id;
        sessions.push_back(state);
        return SoundSession(state);
    }
    // The sessions of one sound id.
    std::vector<std::shared_ptr<FakeSessionState>> sessionsOf(int id) const
    {
        std::vector<std::shared_ptr<FakeSessionState>> out;
        for (const auto& s : sessions)
            if (s->id == id)
                out.push_back(s);
        return out;
    }
    void setVolume(float v) override { globalVolume = v; }
    float volume() override { return globalVolume; }
    std::unique_ptr<MusicTrack> openMusic(const std::string& path) override
    {
        asked.push_back(path);
        if (unplayable.count(path))
            return nullptr;
        auto state = std::make_shared<FakeTrack::State>();
        state->path = path;
        tracks.push_back(state);
        return std::make_unique<FakeTrack>(state);
    }
    int headerReads = 0; // calls of musicOpens
    bool musicOpens(const std::string& path) override
    {
        ++headerReads;
        return !unplayable.count(path);
    }
    // The file name of the last track opened, "" for none.
    std::string lastTrack() const
    {
        if (tracks.empty())
            return "";
        const std::string& p = tracks.back()->path;
        return p.substr(p.rfind('/') + 1);
    }
};

class FakeKeyboard : public keys::Keyboard {
public:
    std::set<int> down;
    bool isDown(int id) const override { return down.count(id) > 0; }
};

// 8-bit opacity of a look, as the screen would get it.
inline int alphaOf(const SurfaceLook& look) { return static_cast<int>(std::lround(look.alpha * 255.0f)); }

} // namespace fakes
