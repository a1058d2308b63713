#pragma once
// The game program's side of the configuration file "Floeclash.xml": its
// "client" element, the "macro" elements and, for the embedded game server,
// the "server" element. The values live where they are used; this object
// holds none. Failures it cannot mend raise CL_Error.
#include <string>

class GameFont;
class cServer;
struct GameData;
namespace lobby {
struct LobbySettings;
}

// The settings read and written, where they live. The sound output's volume
// is reached through the sound sink.
struct ClientSettings {
    std::string& nick;
    std::string& server;
    int& lobbyMode;
    bool& fullscreen;
    std::string& spectatorPassword;
    cServer& embedded;
    GameData& game; // the game view's settings, the chat macros and the music
    lobby::LobbySettings* lobby = nullptr; // none: the lobby's attributes are neither read nor written
};

inline constexpr std::size_t maxNickLength = 16;
inline constexpr std::size_t maxServerTextLength = 100;

class cClientConfig {
public:
    explicit cClientConfig(std::string path = "Floeclash.xml") : path_(std::move(path)) {}

    // Reads the first "client" and the first "server" element and every
    // "macro". A missing file is written from the current settings and read
    // again; a file that cannot be read is renamed to "<name>.broken"
    // (replacing an older one) and the defaults are written in its place. The
    // nickname and server texts lose every character font 2 cannot draw and
    // every blank.
    void load(const ClientSettings& settings);
    // Writes the first "client" element in place with the current settings
    // (its other attributes stay), every "macro" element unchanged, then one
    // "server" element; everything else in the file is dropped. A music
    // choice that no longer opens gives way to the next track first.
    void save(const ClientSettings& settings);

private:
    std::string path_;
};

// Removes from `text` every character the font has no glyph for and, unless
// allowBlanks, every blank. A font without any glyph (it failed to load)
// removes only blanks and control characters.
void strip(std::string& text, GameFont& font, bool allowBlanks);
