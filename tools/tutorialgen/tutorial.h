#pragma once
// The tutorial replay: a game of four computer players, one per team, with
// six explanations from the server, recorded by the dedicated server's
// recorder in simulated time. The same build always writes the same bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace tutorial {

// The explanations, in the order they are said.
const std::vector<std::string>& lines();

struct Game {
    std::uint32_t seed = 0;
    std::int32_t endMs = 0;      // time of the file's last record
    bool gameOver = false;       // the game ended with GameOver
    std::vector<std::uint8_t> bytes; // the finished replay file
};

// Plays and records one game with this random seed, in a scratch folder;
// gives up after `limitMs` of game time.
Game playGame(std::uint32_t seed, std::int32_t limitMs);

// Tries seeds 1, 2, ... (at most `tries`) until a game ends with GameOver
// within minMs..maxMs; false when none does.
bool makeTutorial(Game& out, std::int32_t minMs = 90000, std::int32_t maxMs = 240000, int tries = 100);

} // namespace tutorial
