#pragma once
// The server's Login reply as the login screen reads it, and how an accepted
// one fills the client's mirror of the game.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/game_data.h"
#include "protocol/message_records.h"

// Login results.
namespace loginresult {
inline constexpr std::uint8_t accepted = 0;
inline constexpr std::uint8_t serverFull = 1;
inline constexpr std::uint8_t alreadyLoggedIn = 2;
inline constexpr std::uint8_t wrongVersion = 3;
inline constexpr std::uint8_t passwordRequired = 4;
inline constexpr std::uint8_t acceptedAsSpectator = 5;
} // namespace loginresult

// The most a reply can carry: the head, 32 players and 255 mines.
inline constexpr std::size_t maxLoginReplyBytes =
    msg::loginPlayersOffset + msg::maxLoginPlayers * msg::playerEntrySize + 4 + msg::maxLoginMines * msg::mineEntrySize;

struct LoginReply {
    std::uint8_t result = 0;
    std::uint8_t playerId = 0;
    msg::BallState ball;
    std::uint8_t version = 0;
    std::uint8_t gameOver = 0;
    std::uint8_t adminId = 0;
    // The records as far as the payload reaches.
    std::vector<msg::PlayerEntry> players;
    std::vector<msg::MineEntry> mines;
};

bool isAccepted(std::uint8_t result);

// Reads a reply; bytes beyond maxLoginReplyBytes are ignored and records are
// read only while they are whole. Nothing, with `problem` saying why, when
// the reply is malformed: shorter than its head, more than 32 players, a
// float that is not finite, a team outside 0..4, or an accepted login whose
// own id is 32 or more. A name takes its field up to the first NUL, at most
// 31 characters. Angles, speeds and the ball are held to the server's ranges
// (protocol/game_bounds.h).
std::optional<LoginReply> readLoginReply(std::span<const std::uint8_t> payload, std::string& problem);

// Copies an accepted reply into the mirror: ids and flags, the 32 slots
// (entries with an id of 32 or more are skipped), the own slot named
// `nickname`, the mines, the ball.
void applyLoginReply(const LoginReply& reply, const std::string& nickname, GameData& game);
