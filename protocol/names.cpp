/*
 * Maps 1-based team and difficulty numbers, and a difficulty with a 0-based index, to constant
 * name strings; any number outside its table gives an empty string.
 */
#include "protocol/names.h"

namespace {

constexpr const char* teamNames[] = {"black", "red", "brown", "yellow"};
constexpr const char* difficultyNames[] = {"easy", "medium", "hard"};
constexpr const char* computerNames[][computerNamesPerDifficulty] = {
    {"Drowsy Drifter", "Slushy Rookie", "Wobbly Skater", "Puddle Hopper"},
    {"Steady Sleet", "Frosty Rover", "Brisk Glider", "Chilly Keeper"},
    {"Glacier Warden", "Avalanche Ace", "Blizzard Baron", "Polar Sentinel"},
};

template <typename Table> const char* lookUp(const Table& table, int number)
{
    // The count comes from the array type, so team 4 gives teamNames[3], "yellow", while team 0 or
    // 5 gives "".
    constexpr int size = static_cast<int>(sizeof table / sizeof table[0]);
    return number >= 1 && number <= size ? table[number - 1] : "";
}

} // namespace

const char* teamName(int team) { return lookUp(teamNames, team); }

const char* difficultyName(int difficulty) { return lookUp(difficultyNames, difficulty); }

const char* computerName(int difficulty, std::size_t index)
{
    if (difficulty < 1 || difficulty > 3 || index >= computerNamesPerDifficulty)
        return "";
    return computerNames[difficulty - 1][index];
}
