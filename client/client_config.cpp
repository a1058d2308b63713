#include "client/client_config.h"

#include <ClanLib/core.h>

#include <cstdio>
#include <filesystem>

#include "base/log.h"
#include "client/graphics.h"
#include "server/config.h"
#include "server/server.h"

namespace {

constexpr int textFont = 2;

void setClientAttributes(CL_DomElement& client, const ClientSettings& settings)
{
    client.set_attribute("nick", settings.nick);
    client.set_attribute("server", settings.server);
    client.set_attribute("lobbymode", std::to_string(settings.lobbyMode));
    client.set_attribute("fullscreen", settings.fullscreen ? "1" : "0");
    client.set_attribute("spectatorpassword", settings.spectatorPassword.substr(0, maxPasswordLength));
}

// A 0/1 attribute; a missing or empty one, or another value, changes nothing.
template <class T>
void readFlag(const CL_DomElement& element, const char* name, T& value)
{
    const std::string text = element.get_attribute(name);
    if (text.empty())
        return;
    const long long n = readConfigInteger(text);
    if (n == 0 || n == 1)
        value = static_cast<T>(n);
}

void readClient(const CL_DomElement& client, const ClientSettings& settings)
{
    if (const std::string nick = client.get_attribute("nick"); !nick.empty())
        settings.nick = nick;
    if (const std::string server = client.get_attribute("server"); !server.empty())
        settings.server = server;
    GameFont& font = graphics().font(textFont);
    strip(settings.nick, font, false);
    strip(settings.server, font, false);
    readFlag(client, "fullscreen", settings.fullscreen);
    readFlag(client, "lobbymode", settings.lobbyMode);
    if (client.has_attribute("spectatorpassword"))
        settings.spectatorPassword = client.get_attribute("spectatorpassword").substr(0, maxPasswordLength);
}

} // namespace

void strip(std::string& text, GameFont& font, bool allowBlanks)
{
    std::string kept;
    for (const char c : text) {
        if (c == ' ' ? allowBlanks : font.isGlyph(static_cast<unsigned char>(c)))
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
        if (std::rename(path_.c_str(), kept.c_str()) != 0)
            throw CL_Error(configfile::cannotReadMessage(path_, file.reason));
        base::logf("%s; it was renamed to %s, starting with the defaults\n",
                   configfile::cannotReadMessage(path_, file.reason).c_str(),
                   std::filesystem::path(kept).filename().c_str());
        file.state = State::Missing;
    } else if (file.state == State::Missing) {
        base::logText("No Config File found, creating a new one\n");
    }
    if (file.state == State::Missing) {
        save(settings);
        file = configfile::read(path_);
        if (file.state != State::Read)
            throw CL_Error(configfile::cannotReadMessage(path_, file.reason));
    }
    CL_DomDocument& document = file.document;
    bool clientRead = false;
    bool serverRead = false;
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
        }
    }
}

void cClientConfig::save(const ClientSettings& settings)
{
    CL_DomDocument old = configfile::parseOrEmpty(path_);
    CL_DomDocument document;
    bool clientWritten = false;
    for (CL_DomNode node = old.get_first_child(); !node.is_null(); node = node.get_next_sibling()) {
        if (!node.is_element())
            continue;
        const std::string name = node.get_node_name();
        if (name == "client" && !clientWritten) {
            clientWritten = true;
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
