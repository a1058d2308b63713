/*
 * Turns the two kinds of outside text the lobby reads, master-list lines and discovery datagrams,
 * into checked list rows or chat settings. Both readers cut the text with splitFields and build
 * the shared columns with rowOf, each then setting IP its own way. readListLine picks a line's
 * kind from its field count alone. Every field passes a check or a cap first.
 */
#include "client/lobby/server_list_lines.h"

#include <limits>

#include "base/log.h"
#include "client/login/server_address.h"
#include "protocol/announcer_messages.h"

namespace lobby {
namespace {

// Matches the 50-byte limit isChatChannel applies, the "#" counted.
constexpr std::size_t maxChannelBytes = 50; // "#" and 49
constexpr std::size_t maxNickPrefix = 16;
constexpr int minNickLength = 2;
constexpr int maxNickLength = 64;

// Cuts at maxShownText (64) bytes; shorter text comes back whole.
std::string shown(std::string_view text) { return std::string(text.substr(0, maxShownText)); }

std::string passwordText(const std::vector<std::string_view>& fields)
{
    // The password flag is optional: lines shorter than 11 fields, or any value but "1", read as
    // "no".
    return fields.size() >= 11 && fields[10] == "1" ? "yes" : "no";
}

// Name, the two counts and the password flag; the caller sets IP and Ping.
ServerRow rowOf(const std::vector<std::string_view>& fields)
{
    // Callers guarantee at least 6 fields (readListLine checks for 6, readDiscoveryReply for 8),
    // so fields 1 to 5 exist.
    ServerRow row{};
    row[name] = shown(fields[1]);
    // The cap applies after joining, so fields "3" and "8" give "3/8" but two long fields are cut
    // as one text.
    row[players] = shown(std::string(fields[2]) + "/" + std::string(fields[4]));
    row[spectators] = shown(std::string(fields[3]) + "/" + std::string(fields[5]));
    row[password] = passwordText(fields);
    return row;
}

bool isNickCharacter(char c)
{
    // Plain ASCII comparisons, so the result does not depend on the locale.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-[]\\^{}|`").find(c) != std::string_view::npos;
}

std::optional<ChatSettings> readChatSettings(const std::vector<std::string_view>& fields)
{
    ChatSettings chat;
    chat.server = fields[0];
    chat.channel = fields[1];
    chat.nickPrefix = fields[2];
    // Only leading digits count: "12x" gives 12, while "100", "1" or no digits fall back to the
    // default of 16.
    const std::uint64_t length = leadingNumber(fields[3]);
    chat.maxNickLength = length >= minNickLength && length <= maxNickLength ? static_cast<int>(length)
                                                                            : defaultMaxNickLength;
    // Only called with 4 or 5 fields; an empty fifth field leaves the port empty, which passes the
    // check below and means the default at connect time.
    chat.port = fields.size() == 5 ? std::string(fields[4]) : defaultIrcPort;
    // One failing field rejects the whole settings line.
    if (!isValidMasterHost(chat.server) || !isChatChannel(chat.channel) || !isNickPrefix(chat.nickPrefix) ||
        (!chat.port.empty() && !isGamePort(chat.port))) {
        base::logText("Ignoring chat settings\n");
        return std::nullopt;
    }
    return chat;
}

} // namespace

// "a;;b" gives "a", "", "b"; a trailing separator adds a final empty field and empty text gives
// one empty field. The views point into `text`, so its storage must outlive them.
std::vector<std::string_view> splitFields(std::string_view text, char separator)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t end = text.find(separator);
        fields.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return fields;
        text.remove_prefix(end + 1);
    }
}

std::uint64_t leadingNumber(std::string_view field)
{
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            break;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // value * 10 + digit would overflow exactly when value exceeds (max - digit) / 10; then it
        // clamps to max, and a value already at max stays there.
        value = value > (most - digit) / 10 ? most : value * 10 + digit;
    }
    return value;
}

bool isServerAddress(std::string_view address)
{
    if (address.size() > maxServerAddress)
        return false;
    // Only the first colon splits: in "host:1234:5" the port text "1234:5" goes to isGamePort
    // whole; no colon makes the whole text the host.
    const std::size_t colon = address.find(':');
    if (!isValidMasterHost(address.substr(0, colon)))
        return false;
    return colon == std::string_view::npos || isGamePort(std::string(address.substr(colon + 1)));
}

bool isChatChannel(std::string_view channel)
{
    // Bytes above 0x7f pass; only control bytes, DEL, blank and comma are refused.
    if (channel.size() < 2 || channel.size() > maxChannelBytes || channel[0] != '#')
        return false;
    for (const char c : channel.substr(1)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == ' ' || c == ',')
            return false;
    }
    return true;
}

bool isNickPrefix(std::string_view prefix)
{
    // An empty prefix is accepted.
    if (prefix.size() > maxNickPrefix)
        return false;
    for (const char c : prefix) {
        if (!isNickCharacter(c))
            return false;
    }
    return true;
}

ListLine readListLine(std::string_view text)
{
    ListLine line;
    const std::vector<std::string_view> fields = splitFields(text, ';');
    // Field count decides the kind: two fields must name the version, 4 or 5 are chat settings, 6
    // or more are a server line; 3 fields, or 6 or more with a bad address, stay ignored.
    if (fields.size() == 2 && fields[0] == "Newest Version") {
        line.kind = ListLine::Kind::newestVersion;
        line.newestVersion = leadingNumber(fields[1]);
    } else if (fields.size() == 4 || fields.size() == 5) {
        if (std::optional<ChatSettings> chat = readChatSettings(fields)) {
            line.kind = ListLine::Kind::chat;
            line.chat = std::move(*chat);
        }
    } else if (fields.size() >= 6 && isServerAddress(fields[0])) {
        line.kind = ListLine::Kind::server;
        line.row = rowOf(fields);
        // The address is kept as given; Ping stays empty here.
        line.row[ip] = fields[0];
    }
    return line;
}

std::optional<ServerRow> readDiscoveryReply(std::string_view datagram, const std::string& senderIp)
{
    const std::vector<std::string_view> fields = splitFields(datagram, ';');
    // The version goes through leadingNumber, so "6" followed by other text also matches.
    if (fields.size() < 8 || fields[0] != discoveryMagic || leadingNumber(fields[7]) != ownVersion)
        return std::nullopt;
    const std::string port(fields[6]);
    if (!isGamePort(port))
        return std::nullopt;
    ServerRow row = rowOf(fields);
    row[ip] = port == defaultGamePort ? senderIp : senderIp + ":" + port;
    // Shown until the ping pass queues a measured value for this row.
    row[ping] = "<10";
    return row;
}

} // namespace lobby
