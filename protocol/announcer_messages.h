#pragma once
// The texts the announcer sends: the discovery reply to a lobby and the
// requests to the master server, and how it reads the master's reply.
#include <cstdint>
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "protocol/announcer_info.h"

// "VOVUDUZEZEROZOR;name;players;spectators;maxPlayers;maxSpecs;port;6;win;powerups;password"
std::string discoveryReply(const cAnnounceInfo& info);

// A text for the master server's query string: blanks become "+"; "&", "=",
// "%", CR and LF are dropped; every other byte except letters, digits, "-",
// ".", "_" and "~" is sent as "%XX".
std::string escapeForMaster(std::string_view text);

std::string masterAnnounceRequest(const cAnnounceInfo& info);
std::string masterDeannounceRequest(const cAnnounceInfo& info);

// The master's result: for an announce 1 (announced) or 2 (updated), for a
// de-announce 1 (removed); 0 for everything else, including another status,
// a reply without a body, a body without a leading number and a reply over
// the size limit.
std::uint8_t masterResult(const net::HttpReply& reply, bool deannounce);

// Host names that may go into the request's header lines: 1 to 253 letters,
// digits, "." and "-".
bool isValidMasterHost(std::string_view host);
