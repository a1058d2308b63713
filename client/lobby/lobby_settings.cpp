/*
 * Checks each lobby setting from its text and writes it only when the check passes.
 */
#include "client/lobby/lobby_settings.h"

#include "client/login/server_address.h"
#include "net/udp_socket.h"
#include "protocol/announcer_messages.h"

namespace lobby {

// An empty host is always accepted and means no master server.
bool setMasterHost(LobbySettings& settings, const std::string& text)
{
    if (!text.empty() && !isValidMasterHost(text))
        return false;
    settings.masterHost = text;
    return true;
}

bool setMasterPort(LobbySettings& settings, const std::string& text)
{
    if (!isGamePort(text))
        return false;
    // The text is converted only after isGamePort has accepted it.
    settings.masterPort = std::stoi(text);
    return true;
}

bool setBroadcast(LobbySettings& settings, const std::string& text)
{
    if (!net::UdpEndpoint::parse(text, 0))
        return false;
    settings.broadcast = text;
    return true;
}

void setSite(LobbySettings& settings, const std::string& text)
{
    std::string site;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Drops control bytes and DEL but keeps bytes of 0x80 and above; only kept characters
        // count toward the limit, so 120 printable characters keep the first 100.
        if (u >= 0x20 && u != 0x7f && site.size() < maxSiteLength)
            site += c;
    }
    settings.site = std::move(site);
}

} // namespace lobby
