#pragma once
// Names shared by the server and the game program: the four teams, the three
// computer-player difficulties and the names computer players are given.
// Constant data only, ready before any other global object is built.
#include <cstddef>

inline constexpr std::size_t computerNamesPerDifficulty = 4;

// "black", "red", "brown", "yellow" for teams 1 to 4; "" for any other team.
const char* teamName(int team);
// "easy", "medium", "hard" for difficulties 1 to 3; "" otherwise.
const char* difficultyName(int difficulty);
// One of the four names of a difficulty (1 to 3) by index (0 to 3); "" out of
// range. Every name fits a 32-byte name field with its terminator.
const char* computerName(int difficulty, std::size_t index);
