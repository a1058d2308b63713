#pragma once
// What the lobby reads from outside: the master server's list lines and the
// servers' discovery replies. Every field is checked and every count capped
// before anything reaches the list or the chat.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lobby {

inline constexpr std::size_t maxRows = 256;           // rows per refresh, master or discovery
inline constexpr std::size_t maxShownText = 64;       // a shown name or count text
inline constexpr std::size_t maxServerAddress = 100;  // the "IP" text of a master's server line
inline constexpr int defaultMaxNickLength = 16;
inline constexpr const char* defaultIrcPort = "6667";
inline constexpr std::uint64_t ownVersion = 6;
inline constexpr const char* discoveryMagic = "VOVUDUZEZEROZOR";

// Columns of a row: Name, Players, Spectators, IP, Ping, Password, and two
// that stay empty.
enum Column { name = 0, players, spectators, ip, ping, password };
using ServerRow = std::array<std::string, 8>;

struct ChatSettings {
    std::string server;
    std::string channel;
    std::string nickPrefix;
    std::string port; // empty: "6667" when connecting
    int maxNickLength = defaultMaxNickLength;
};

// Fields separated by `separator`; empty fields count.
std::vector<std::string_view> splitFields(std::string_view text, char separator);
// The leading decimal digits of a field (0 when there are none), saturating.
std::uint64_t leadingNumber(std::string_view field);

// "host" or "host:port": a host name or IPv4 address of letters, digits, "."
// and "-" (at most 253), a game port when given, at most 100 characters.
bool isServerAddress(std::string_view address);

// IRC channel "#" plus 1 to 49 bytes without blank, ",", control bytes or
// DEL; nickname prefix of 0 to 16 nickname characters.
bool isChatChannel(std::string_view channel);
bool isNickPrefix(std::string_view prefix);

struct ListLine {
    enum class Kind { ignored, newestVersion, chat, server };
    Kind kind = Kind::ignored;
    std::uint64_t newestVersion = 0;
    ChatSettings chat;
    ServerRow row{};
};

// One line of the master's list (without its line end; CRs already
// removed). Chat settings that fail a check print "Ignoring chat settings"
// and come back as an ignored line; so do server lines with a bad address.
ListLine readListLine(std::string_view line);

// A discovery reply from `senderIp`: at least 8 fields, the magic word,
// version 6 and a game port in field 6; nullopt otherwise.
std::optional<ServerRow> readDiscoveryReply(std::string_view datagram, const std::string& senderIp);

} // namespace lobby
