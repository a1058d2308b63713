/*
 * Reads and writes the client's config file, whose top level holds a client element, a server
 * element and macro elements. Each client attribute has a writer and a reader in one table, so
 * saving and loading handle the same names in the same order, with the lobby's attributes after
 * them when lobby settings are present. Loading renames an unreadable file aside and, when no file
 * is left, saves the current settings first and reads them back. Saving rebuilds the document from
 * the old one: it copies the first client element and the macros, sets the attributes, and appends
 * a fresh server element last.
 */
#include "client/client_config.h"

#include <ClanLib/core.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <strings.h>

#include "base/log.h"
#include "client/app/display/graphics.h"
#include "client/audio/sound_sink.h"
#include "client/game_data.h"
#include "client/lobby/lobby_settings.h"
#include "server/config.h"
#include "server/server.h"

namespace {

constexpr int textFont = 2;

// Each lobby attribute that is present and passes its check.
void readLobby(const CL_DomElement& client, lobby::LobbySettings& settings)
{
    if (client.has_attribute("masterhost"))
        lobby::setMasterHost(settings, client.get_attribute("masterhost"));
    if (client.has_attribute("masterport"))
        lobby::setMasterPort(settings, client.get_attribute("masterport"));
    if (client.has_attribute("broadcast"))
        lobby::setBroadcast(settings, client.get_attribute("broadcast"));
    if (client.has_attribute("site"))
        lobby::setSite(settings, client.get_attribute("site"));
}

// A 0/1 (or 0..maximum) attribute; a missing or empty one, or another value,
// changes nothing.
template <class T>
void readChoice(const CL_DomElement& element, const char* name, T& value, int maximum = 1)
{
    const std::string text = element.get_attribute(name);
    if (text.empty())
        return;
    // With maximum 2, "2" is stored while "3" or "-1" leaves the value as it was; the range is
    // checked on the long long before the cast to T.
    const long long n = readConfigInteger(text);
    if (n >= 0 && n <= maximum)
        value = static_cast<T>(n);
}

// A text cleaned of what font 2 cannot draw and of blanks, then cut to its
// field's length; a non-empty attribute replaces it first.
void readText(const CL_DomElement& element, const char* name, std::string& value, std::size_t length)
{
    if (const std::string text = element.get_attribute(name); !text.empty())
        value = text;
    strip(value, graphics().font(textFont), false);
    // The cut comes after cleaning, so the length counts only kept bytes: "a b" with room for two
    // becomes "ab".
    value.resize(std::min(value.size(), length));
}

void readVolume(const CL_DomElement& element)
{
    const std::string text = element.get_attribute("volume");
    if (text.empty())
        return;
    // This sets the sink's global volume, not a field of the settings: "1.5" plays at 1.0, and a
    // text that readConfigFraction does not accept changes nothing.
    if (const std::optional<float> volume = readConfigFraction(text))
        sounds().setVolume(std::clamp(*volume, 0.0f, 1.0f));
}

void readSensitivity(const CL_DomElement& element, float& sensitivity)
{
    const std::string text = element.get_attribute("sensitivity");
    if (text.empty())
        return;
    if (const std::optional<float> value = readConfigFraction(text))
        sensitivity = *value;
}

// Only "", "No Music" or a track file's name is taken; anything else (a path
// included) reads as empty, which plays the first track.
void readMusic(const CL_DomElement& element, GameData& game)
{
    std::string choice = element.get_attribute("custommusic");
    if (!isMusicChoice(choice))
        choice.clear();
    // An empty choice moves the game to its next track before the comparison, so this happens on
    // every load that reads it empty, whether it changed or not.
    if (choice.empty())
        game.nextMusic();
    // Only a changed choice is stored and played, with bannerState set to 1; reading the same name
    // again leaves the music playing as it was.
    if (choice != game.customMusic) {
        game.customMusic = choice;
        game.playMusic();
        game.bannerState = 1;
    }
}

std::string flag(bool value) { return value ? "1" : "0"; }

// The "client" attributes in the order they are written. Later settings
// join the end of the list.
struct ClientAttribute {
    const char* name;
    std::string (*write)(const ClientSettings&);
    void (*read)(const CL_DomElement&, const ClientSettings&);
};

// The readers run in this order too. The volume's writer takes the sink's current volume rather
// than a setting, and the password is cut to maxPasswordLength both when it is read and when it is
// written.
const ClientAttribute clientAttributes[] = {
    {"nick", [](const ClientSettings& s) { return s.nick; },
     [](const CL_DomElement& e, const ClientSettings& s) { readText(e, "nick", s.nick, maxNickLength); }},
    {"server", [](const ClientSettings& s) { return s.server; },
     [](const CL_DomElement& e, const ClientSettings& s) { readText(e, "server", s.server, maxServerTextLength); }},
    {"volume", [](const ClientSettings&) { return writeConfigFraction(sounds().volume()); },
     [](const CL_DomElement& e, const ClientSettings&) { readVolume(e); }},
    {"sensitivity", [](const ClientSettings& s) { return writeConfigFraction(s.game.sensitivity); },
     [](const CL_DomElement& e, const ClientSettings& s) { readSensitivity(e, s.game.sensitivity); }},
    {"musicmode", [](const ClientSettings& s) { return std::to_string(s.game.musicMode); },
     [](const CL_DomElement& e, const ClientSettings& s) { readChoice(e, "musicmode", s.game.musicMode, 2); }},
    {"mousemode", [](const ClientSettings& s) { return std::to_string(s.game.mouseMode); },
     [](const CL_DomElement& e, const ClientSettings& s) { readChoice(e, "mousemode", s.game.mouseMode, 2); }},
    {"custommusic", [](const ClientSettings& s) { return s.game.customMusic; },
     [](const CL_DomElement& e, const ClientSettings& s) { readMusic(e, s.game); }},
    {"demomode", [](const ClientSettings& s) { return std::to_string(s.game.demoMode); },
     [](const CL_DomElement& e, const ClientSettings& s) { readChoice(e, "demomode", s.game.demoMode); }},
    {"lobbymode", [](const ClientSettings& s) { return std::to_string(s.lobbyMode); },
     [](const CL_DomElement& e, const ClientSettings& s) { readChoice(e, "lobbymode", s.lobbyMode); }},
    {"fullscreen", [](const ClientSettings& s) { return flag(s.fullscreen); },
     [](const CL_DomElement& e, const ClientSettings& s) { readChoice(e, "fullscreen", s.fullscreen); }},
    {"shownames", [](const ClientSettings& s) { return flag(s.game.showNames); },
     [](const CL_DomElement& e, const ClientSettings& s) { readChoice(e, "shownames", s.game.showNames); }},
    {"spectatorpassword", [](const ClientSettings& s) { return s.spectatorPassword.substr(0, maxPasswordLength); },
     [](const CL_DomElement& e, const ClientSettings& s) {
         // Unlike the other text fields, the password is not stripped, and a present but empty
         // attribute clears it.
         if (e.has_attribute("spectatorpassword"))
             s.spectatorPassword = e.get_attribute("spectatorpassword").substr(0, maxPasswordLength);
     }},
};

void setClientAttributes(CL_DomElement& client, const ClientSettings& settings)
{
    for (const ClientAttribute& attribute : clientAttributes)
        client.set_attribute(attribute.name, attribute.write(settings));
    // The lobby attributes follow the table's attributes and are written only when lobby settings
    // are present.
    if (settings.lobby) {
        client.set_attribute("masterhost", settings.lobby->masterHost);
        client.set_attribute("masterport", std::to_string(settings.lobby->masterPort));
        client.set_attribute("broadcast", settings.lobby->broadcast);
        client.set_attribute("site", settings.lobby->site);
    }
}

void readClient(const CL_DomElement& client, const ClientSettings& settings)
{
    for (const ClientAttribute& attribute : clientAttributes)
        attribute.read(client, settings);
    if (settings.lobby)
        readLobby(client, *settings.lobby);
}

// A macro's text as the log shows it: no password of a command.
std::string loggedMacroText(const std::string& text)
{
    // Each command is matched case-insensitively as a prefix and kept as typed: "/PW secret" logs
    // as "/PW ***", and "/rconx ..." is masked as well.
    for (const char* command : {"/rcon", "/pw"}) {
        const std::size_t length = std::char_traits<char>::length(command);
        if (text.size() >= length && ::strncasecmp(text.c_str(), command, length) == 0)
            return text.substr(0, length) + " ***";
    }
    return text;
}

void readMacro(const CL_DomElement& macro, GameData& game)
{
    const std::string key = macro.get_attribute("key");
    const std::string text = macro.get_attribute("text");
    if (key.empty() || text.empty())
        return;
    // Only the key's first byte counts, and lower-case letters become upper-case: key "quit" binds
    // 'Q'. A later macro with the same letter replaces the earlier text.
    char letter = key[0];
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    game.chatMacros[letter] = text;
    base::logf("Loading Macro -> Key: %c - Text: %s\n", letter, base::printable(loggedMacroText(text)).c_str());
}

bool hasAnyGlyph(GameFont& font)
{
    // Printable ASCII other than space; a font that has none of these glyphs is treated as not
    // loaded.
    for (int c = 0x21; c < 0x7f; ++c)
        if (font.isGlyph(static_cast<unsigned char>(c)))
            return true;
    return false;
}

} // namespace

void strip(std::string& text, GameFont& font, bool allowBlanks)
{
    const bool fontLoaded = hasAnyGlyph(font);
    std::string kept;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Without a loaded font, every byte above space except 0x7f counts as drawable, including
        // bytes of 0x80 and above.
        const bool drawable = fontLoaded ? font.isGlyph(byte) : byte > 0x20 && byte != 0x7f;
        // A space is kept only when blanks are allowed, whatever the font says; any other byte is
        // kept by whether it is drawable. With no font, "a\tb" becomes "ab".
        if (c == ' ' ? allowBlanks : drawable)
            kept += c;
    }
    text = std::move(kept);
}

void cClientConfig::load(const ClientSettings& settings)
{
    using State = configfile::ReadResult::State;
    configfile::ReadResult file = configfile::read(path_);
    if (file.state == State::Unreadable) {
        // Kept for the player to mend; the game starts with the defaults.
        const std::string kept = path_ + ".broken";
        // If the file cannot be moved aside, loading stops with the read error instead of
        // overwriting the file with defaults.
        if (std::rename(path_.c_str(), kept.c_str()) != 0)
            throw CL_Error(configfile::cannotReadMessage(path_, file.reason));
        base::logf("%s; it was renamed to %s, starting with the defaults\n",
                   configfile::cannotReadMessage(path_, file.reason).c_str(),
                   std::filesystem::path(kept).filename().c_str());
        // From here the renamed file counts as absent, so the defaults are written and read back
        // below.
        file.state = State::Missing;
    } else if (file.state == State::Missing) {
        base::logText("No Config File found, creating a new one\n");
    }
    if (file.state == State::Missing) {
        // The settings as they stand are written and then parsed again, so the loop below reads
        // the same values; a file that still fails to read stops loading.
        save(settings);
        file = configfile::read(path_);
        if (file.state != State::Read)
            throw CL_Error(configfile::cannotReadMessage(path_, file.reason));
    }
    CL_DomDocument& document = file.document;
    bool clientRead = false;
    bool serverRead = false;
    // Only top-level elements are looked at. The first client element and the first server element
    // are read and later ones are skipped, while every macro is read in file order.
    for (CL_DomNode node = document.get_first_child(); !node.is_null(); node = node.get_next_sibling()) {
        if (!node.is_element())
            continue;
        const std::string name = node.get_node_name();
        if (name == "client" && !clientRead) {
            clientRead = true;
            readClient(node.to_element(), settings);
        } else if (name == "server" && !serverRead) {
            serverRead = true;
            configfile::readServer(node.to_element(), settings.embedded);
        } else if (name == "macro") {
            readMacro(node.to_element(), settings.game);
        }
    }
}

void cClientConfig::save(const ClientSettings& settings)
{
    // This runs before anything is written, so the custommusic writer sees the choice as it stands
    // after the game's check.
    settings.game.checkMusicChoice();
    CL_DomDocument old = configfile::parseOrEmpty(path_);
    CL_DomDocument document;
    bool clientWritten = false;
    // Only the first client element and the macros carry over. The old server element and any
    // other element are dropped, and a new server element is appended after them.
    for (CL_DomNode node = old.get_first_child(); !node.is_null(); node = node.get_next_sibling()) {
        if (!node.is_element())
            continue;
        const std::string name = node.get_node_name();
        if (name == "client" && !clientWritten) {
            clientWritten = true;
            // The copy is made in the new document before the table's and the lobby's attributes
            // are set on it.
            CL_DomElement client = configfile::copyElement(document, node);
            setClientAttributes(client, settings);
            document.append_child(client);
        } else if (name == "macro") {
            document.append_child(configfile::copyElement(document, node));
        }
    }
    if (!clientWritten) {
        CL_DomElement client = document.create_element("client");
        setClientAttributes(client, settings);
        document.append_child(client);
    }
    document.append_child(configfile::serverElement(document, settings.embedded));
    configfile::write(path_, document);
}
