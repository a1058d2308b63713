// The chat commands: "/pw" sets or removes the join password, "/rcon" makes
// a player the remote administrator of a dedicated server. Neither line nor
// any password ever reaches another player, a replay or the console.
#include <algorithm>

#include "base/clock.h"
#include "base/log.h"
#include "base/peer_log.h"
#include "server/server.h"

namespace {

constexpr int maxRconFailures = 5;

// Compares a guess with the secret without stopping at the first difference
// (or at a difference in length), so the time taken tells nothing.
bool sameSecret(std::string_view guess, std::string_view secret)
{
    unsigned difference = guess.size() == secret.size() ? 0 : 1;
    const std::size_t length = std::max(guess.size(), secret.size());
    for (std::size_t i = 0; i < length; ++i) {
        const auto a = static_cast<unsigned char>(i < guess.size() ? guess[i] : 0);
        const auto b = static_cast<unsigned char>(i < secret.size() ? secret[i] : 0);
        difference |= static_cast<unsigned>(a ^ b);
    }
    return difference == 0;
}

} // namespace

// "/pw <new>" or "/pw" alone. The character right after "/pw" (the blank) is
// always dropped. A login carries at most 19 characters and ends at a NUL, so
// the password is cut the same way. The change lasts until the server restarts.
void cServer::onPasswordCommand(const cNetPlayer& sender, std::string_view rest)
{
    const std::uint8_t commander = role_ == ServerRole::Dedicated ? rconAdminId : adminId;
    if (sender.id != commander)
        return;
    std::string_view wanted = rest.size() > 1 ? rest.substr(1) : std::string_view();
    wanted = wanted.substr(0, std::min(wanted.find('\0'), maxPasswordLength));
    password = wanted;
    if (password.empty()) {
        base::logText("Server Password removed.\n");
        sendChat(sender, "Server password removed.");
    } else {
        base::logText("Server Password changed.\n");
        sendChat(sender, "Server password changed.");
    }
}

// "/rcon <password>" on a dedicated server with an "rcon" setting. After five
// wrong passwords a connection's "/rcon" lines are ignored for its whole life.
void cServer::onRconCommand(const cNetPlayer& sender, std::string_view argument)
{
    if (role_ != ServerRole::Dedicated || rconPassword.empty())
        return;
    const auto failures = rconFailures_.find(sender.connection);
    if (failures != rconFailures_.end() && failures->second >= maxRconFailures)
        return;
    if (argument.size() <= 1)
        return;

    const std::string name = base::printable(sender.name);
    const bool refusedUnseen = guesses_.throttled(sender.connection.addressBlock(), base::nowMs());
    if (!refusedUnseen && sameSecret(argument.substr(1), rconPassword)) {
        rconAdminId = sender.id;
        base::logf("Player %s is now RCon Admin\n", name.c_str());
        broadcastChat(noPlayer, "Player " + sender.name + " is now RCon Admin!");
        return;
    }
    sendChat(sender, "RCon login failed!");
    const std::string address = base::printable(sender.connection.address());
    base::logPeerf(address, "RCon login failed for player %s (%s)\n", name.c_str(), address.c_str());
    countGuessFailure(sender.connection);
    if (++rconFailures_[sender.connection] == maxRconFailures)
        base::logPeerf(address, "RCon attempts from %s ignored after %d failures\n", address.c_str(), maxRconFailures);
}
