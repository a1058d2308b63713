#include <algorithm>
#include <cctype>
#include <string_view>
#include <optional>

#include "base/clock.h"
#include "base/log.h"
#include "server/server.h"

namespace {

constexpr std::size_t maxChatLength = 80;
constexpr std::uint64_t chatIntervalMs = 500;
// For "/" lines that are no command (they are shown like chat).
constexpr std::uint64_t otherSlashLineIntervalMs = 1500;

// The text of a SendChat. A length above 80 counts as 80, so only that much
// text has to be there; bytes after the text are ignored.
std::optional<std::string> readChatLine(const net::Bytes& payload, const std::string& from)
{
    net::Bytes clamped(payload.begin(), payload.begin() + std::min(payload.size(), 1 + maxChatLength));
    if (!clamped.empty())
        clamped[0] = std::min<std::uint8_t>(clamped[0], maxChatLength);
    auto request = msg::decodeOrLog<msg::SendChat>(clamped, from);
    if (!request)
        return std::nullopt;
    return std::move(request->text);
}

// A line whose first word, after leading blanks, is "/rcon" or "/pw" in any
// letter case: a mistyped command still carries a password, so it is never
// shown or recorded.
bool looksLikeCommand(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return false;
    text.remove_prefix(start);
    const std::string_view word = text.substr(0, text.find_first_of(" \t"));
    const auto sameWord = [word](std::string_view command) {
        return word.size() == command.size() &&
               std::equal(word.begin(), word.end(), command.begin(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    return sameWord("/rcon") || sameWord("/pw");
}

// Whether a player's next line may go out: always when it has sent none yet
// (0), else once `interval` has passed since the last one.
bool intervalPassed(std::uint64_t last, std::uint64_t now, std::uint64_t interval)
{
    return last == 0 || (now >= last && now - last >= interval);
}

} // namespace

void cServer::onChat(const net::Bytes& payload, const net::ConnectionHandle& connection)
{
    cNetPlayer* sender = senderOf(connection);
    if (!sender)
        return;
    const std::optional<std::string> line = readChatLine(payload, connection.address());
    if (!line)
        return;
    const std::string& text = *line;
    const std::uint64_t now = base::nowMs();

    if (!text.starts_with("/pw") && !text.starts_with("/rcon") && looksLikeCommand(text))
        return;
    if (!text.starts_with('/')) {
        if (!intervalPassed(sender->lastChatTime, now, chatIntervalMs))
            return;
        sender->lastChatTime = now;
        broadcastChat(sender->id, text);
        return;
    }
    // Commands are never shown to anybody: they may carry a password.
    if (text.starts_with("/pw")) {
        onPasswordCommand(*sender, std::string_view(text).substr(3));
        return;
    }
    if (text.starts_with("/rcon")) {
        onRconCommand(*sender, std::string_view(text).substr(5));
        return;
    }
    // Other "/" lines ("/me waves") only from players of the game.
    if (sender->team == 0 && sender->teamBeforeDeath == 0)
        return;
    if (!intervalPassed(sender->lastCommandTime, now, otherSlashLineIntervalMs))
        return;
    sender->lastCommandTime = now;
    broadcastChat(sender->id, text);
}

void cServer::broadcastChat(std::uint8_t senderId, const std::string& text) { broadcast(msg::Chat{senderId, text}); }

void cServer::sendChat(const cNetPlayer& receiver, const std::string& text)
{
    sendTo(receiver.connection, msg::Chat{noPlayer, text});
}
