// Reads the input as the game program's configuration file. Whatever it
// holds, the settings stay in their ranges and lengths and the music choice
// never names a path outside the music folder.
#include <ClanLib/core.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "client/app/display/graphics.h"
#include "client/audio/sound_sink.h"
#include "client/client_config.h"
#include "client/game_data.h"
#include "server/server.h"

namespace {

// Every printable ASCII letter has a glyph; nothing is drawn.
class StubFont : public GameFont {
public:
    // Only bytes 0x21 to 0x7e count as glyphs, so a space has none.
    bool isGlyph(unsigned char c) override { return c > 0x20 && c < 0x7f; }
    // A fixed 10 pixels per byte gives layout code a repeatable answer for any text.
    int width(const std::string& text) override { return static_cast<int>(text.size()) * 10; }
    int height(const std::string&) override { return 56; }
    int wrappedHeight(const std::string&, int, int) override { return 56; }
    void setScale(float, float) override {}
    void setColour(Argb) override {}
    void setOnPlate(bool) override {}
    int spacing() override { return 0; }
    void setSpacing(int) override {}
    void draw(int, int, const std::string&) override {}
    void drawIn(const Rect&, const std::string&) override {}
};

class StubGraphics : public Graphics {
public:
    // Every font id gets the same stub font.
    GameFont& font(int) override { return font_; }
    void load(int) override {}
    // No surface has a known width.
    std::optional<int> surfaceWidth(int) override { return std::nullopt; }
    void draw(int, int, int, const SurfaceLook&) override {}
    void drawStretched(int, const Rect&) override {}
    void drawPart(int, const Rect&, const Rect&, const SurfaceLook&) override {}
    void fill(const Rect&, Argb) override {}
    void fillGradient(const Rect&, Argb, Argb, Argb, Argb) override {}
    void line(Point, Point, Argb) override {}
    void quad(const Point (&)[4], Argb) override {}
    void outline(const Rect&, Argb) override {}
    void pushTransform() override {}
    void translate(double, double) override {}
    void rotate(double) override {}
    void popTransform() override {}
    void flip() override {}

private:
    StubFont font_;
};

class SilentSounds : public SoundSink {
public:
    // Holds the last volume set, so the checks after loading can read what the configuration
    // applied.
    float level = 1.0f;
    // An empty SoundSession does nothing when used.
    SoundSession play(int) override { return {}; }
    void setVolume(float v) override { level = v; }
    float volume() override { return level; }
    std::unique_ptr<MusicTrack> openMusic(const std::string&) override { return nullptr; }
    // No music file opens for any name, and no track is ever handed out.
    bool musicOpens(const std::string&) override { return false; }
};

// Built once per process; the process id keeps parallel fuzzing processes from sharing a file.
std::string scratchPath()
{
    // On tmpfs where there is one: every unreadable input is written anew, with an fsync.
    static const std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/floeclash-fuzz-config-" + std::to_string(::getpid()) + ".xml";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static, so ClanLib's core setup happens once per process rather than once per input.
    static CL_SetupCore setup;
    StubGraphics graphics;
    ScopedGraphics graphicsScope(graphics);
    SilentSounds sounds;
    ScopedSoundSink soundScope(sounds);

    const std::string path = scratchPath();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // configuration is read.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    std::string nick = "Player", server, spectatorPassword = defaultSpectatorPassword;
    int lobbyMode = 0;
    bool fullscreen = false;
    cServer embedded(ServerRole::Embedded);
    GameData game;
    // A folder that does not exist keeps any real folder's contents from affecting the music
    // choice.
    game.musicFolder = "/nonexistent-floeclash-music";
    try {
        // A CL_Error ends the load early, and the checks below still run on whatever was set
        // before it.
        cClientConfig(path).load({nick, server, lobbyMode, fullscreen, spectatorPassword, embedded, game});
    } catch (const CL_Error&) {
        // A bad server port is reported, not mended.
    }
    ::unlink((path + ".tmp").c_str());
    ::unlink(path.c_str());

    // abort turns any broken limit into a crash the fuzzer reports.
    if (nick.size() > maxNickLength || server.size() > maxServerTextLength || !isMusicChoice(game.customMusic))
        std::abort();
    // sounds.level only changes through setVolume, so it is the volume the load applied, which
    // must lie in [0, 1].
    if (sounds.level < 0.0f || sounds.level > 1.0f || !std::isfinite(game.sensitivity))
        std::abort();
    // musicMode and mouseMode take 0..2; lobbyMode and demoMode take 0 or 1.
    if (game.musicMode < 0 || game.musicMode > 2 || game.mouseMode < 0 || game.mouseMode > 2 || lobbyMode < 0 ||
        lobbyMode > 1 || game.demoMode < 0 || game.demoMode > 1)
        std::abort();
    // Every chat macro needs text and a key outside 'a'..'z'.
    for (const auto& [key, text] : game.chatMacros)
        if (text.empty() || (key >= 'a' && key <= 'z'))
            std::abort();
    return 0;
}
