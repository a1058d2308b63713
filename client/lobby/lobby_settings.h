#pragma once
// The lobby's settings, attributes of the configuration's "client" element.
// A value that fails its check is ignored and the old one stays.
#include <string>

namespace lobby {

struct LobbySettings {
    std::string masterHost;                   // empty: no master server, local servers only
    int masterPort = 80;
    std::string broadcast = "255.255.255.255"; // where discovery requests go
    std::string site;                          // the web site of the newer-version notice and the chat
};

inline constexpr std::size_t maxSiteLength = 100;

// Each answers whether the value was taken.
bool setMasterHost(LobbySettings& settings, const std::string& text);
bool setMasterPort(LobbySettings& settings, const std::string& text);
bool setBroadcast(LobbySettings& settings, const std::string& text);
// Control characters are removed and the rest cut to 100 characters.
void setSite(LobbySettings& settings, const std::string& text);

} // namespace lobby
