/*
 * Builds the texts the announcer sends. The discovery reply is one semicolon-separated line. The
 * master requests are HTTP/1.0 GETs carrying the server's details in the query string, and
 * masterResult reads the master's numeric reply. Name and port go through escapeForMaster before
 * entering the URL. The master host goes into the header lines unescaped, which isValidMasterHost
 * is there to check.
 */
#include "protocol/announcer_messages.h"

#include <cstdio>

#include "protocol/messages.h"

namespace {

constexpr const char* masterScript = "/cgi-bin/RERIVODE.PL";
// Wire data that lobbies do not read; kept for the master server.
constexpr const char* operatingSystem = "win";

bool isAsciiAlphanumeric(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Ends the request line, then adds the Host and User-Agent headers; the empty line closes the
// request.
std::string headerLines(const cAnnounceInfo& info)
{
    return " HTTP/1.0\r\nHost: " + info.masterHost + "\r\nUser-Agent: FLOECLASH/1.0 (" + info.masterHost +
           ")\r\n\r\n";
}

} // namespace

std::string discoveryReply(const cAnnounceInfo& info)
{
    // Semicolons separate the reply's fields, so they are dropped from the name; "a;b" becomes
    // "ab".
    std::string name;
    for (char c : info.name)
        if (c != ';')
            name += c;
    // The counts are uint8_t, and to_string prints them as numbers, not as characters.
    return "VOVUDUZEZEROZOR;" + name + ";" + std::to_string(info.players) + ";" + std::to_string(info.spectators) +
           ";" + std::to_string(info.maxPlayers) + ";" + std::to_string(info.maxSpecs) + ";" + info.port + ";" +
           std::to_string(msg::protocolVersion) + ";" + operatingSystem + ";" + (info.powerUpsEnabled ? "1" : "0") +
           ";" + (info.hasPassword ? "1" : "0");
}

std::string escapeForMaster(std::string_view text)
{
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            out += '+';
        } else if (c == '&' || c == '=' || c == '%' || c == '\r' || c == '\n') {
            continue;
        } else if (isAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            char hex[4];
            // Four bytes fit "%XX" and its terminator. For example, "/" becomes "%2F" and byte
            // 0xE9 becomes "%E9".
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string masterAnnounceRequest(const cAnnounceInfo& info)
{
    const std::string version = std::to_string(msg::protocolVersion);
    // The protocol version is sent twice, under the keys v and ver.
    return std::string("GET ") + masterScript + "?name=" + escapeForMaster(info.name) +
           "&p=" + std::to_string(info.players) + "&s=" + std::to_string(info.spectators) +
           "&mp=" + std::to_string(info.maxPlayers) + "&ms=" + std::to_string(info.maxSpecs) +
           "&pwu=" + (info.powerUpsEnabled ? "1" : "0") + "&port=" + escapeForMaster(info.port) +
           "&pw=" + (info.hasPassword ? "1" : "0") + "&v=" + version + "&ver=" + version +
           "&os=" + operatingSystem + headerLines(info);
}

std::string masterDeannounceRequest(const cAnnounceInfo& info)
{
    const std::string version = std::to_string(msg::protocolVersion);
    return std::string("GET ") + masterScript + "?name=" + escapeForMaster(info.name) +
           "&port=" + escapeForMaster(info.port) + "&v=" + version + "&ver=" + version + "&disconnect=1" +
           headerLines(info);
}

std::uint8_t masterResult(const net::HttpReply& reply, bool deannounce)
{
    // A reply over the size limit gives 0 whatever its content.
    if (reply.overLimit)
        return 0;
    const auto body = net::httpOkBody(reply.bytes);
    if (!body)
        return 0;
    // Saturates well above any result, so a long number cannot wrap to one.
    unsigned value = 0;
    std::size_t digits = 0;
    // Only leading digits count, so "2 ok" reads as 2 and "12" reads as 12, which gives 0. Once
    // the value reaches 1000 it stays there, so "99999" gives 1000 and then 0.
    for (; digits < body->size() && (*body)[digits] >= '0' && (*body)[digits] <= '9'; ++digits)
        value = value >= 1000 ? 1000 : value * 10 + static_cast<unsigned>((*body)[digits] - '0');
    if (digits == 0)
        return 0;
    // 2 (updated) is accepted only for an announce; a de-announce accepts 1 alone.
    if (value == 1 || (value == 2 && !deannounce))
        return static_cast<std::uint8_t>(value);
    return 0;
}

bool isValidMasterHost(std::string_view host)
{
    // 253 is the longest length a DNS host name may have.
    if (host.empty() || host.size() > 253)
        return false;
    for (const char ch : host) {
        const auto c = static_cast<unsigned char>(ch);
        if (!isAsciiAlphanumeric(c) && c != '.' && c != '-')
            return false;
    }
    return true;
}
