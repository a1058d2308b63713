/*
 * Turns a team number into its display name, announcer sound number and drawing colours, and picks
 * the team-size announcement from the player slots. Teams 1 to 4 get names, and 0 and 255 are both
 * named spectator.
 */
#include "client/game/team_lookups.h"

#include "client/game_data.h"
#include "protocol/names.h"

std::string getTeamName(std::uint8_t team)
{
    if (team >= 1 && team <= 4)
        return teamName(team);
    if (team == 0 || team == 255)
        return "spectator";
    return "?!?!?";
}

int getTeamSound(std::uint8_t team)
{
    switch (team) {
    case 1:
        return 30;
    case 2:
        return 45;
    case 3:
        return 31;
    case 4:
        return 50;
    default:
        return 51;
    }
}

// Counts slots whose current or next team matches, so a slot moving to the team counts too.
// flawless starts true and drops when a slot on the team lacks its full 10 lives, or, for any team
// but 0, when a slot is bound for it next.
int getTeamSizeSound(const std::array<cPlayer, 32>& players, std::uint8_t team, bool& flawless)
{
    flawless = true;
    int count = 0;
    for (const cPlayer& slot : players) {
        if (slot.team == team || slot.teamNext == team)
            ++count;
        if (slot.team == team && slot.lives != 10)
            flawless = false;
        if (team != 0 && slot.teamNext == team)
            flawless = false;
    }
    return count <= 1 ? 44 : 48;
}

Argb getTeamColor(int team, int element)
{
    static constexpr Argb colours[9][4] = {
        {0xFF3C3C3C, 0xFFA41E1E, 0xFF782D0A, 0xFF826400}, {0x3C282828, 0x3CA40000, 0x3C963C14, 0x3CB48700},
        {0xFF000000, 0xFFDC0000, 0xFF782D0A, 0xFF785A00}, {0x643C3C3C, 0x64A41E1E, 0x64963C14, 0x64B48700},
        {0xDC646464, 0x96C81E1E, 0x96B5430B, 0x96C99F0B}, {0xC8646464, 0x82C81E1E, 0x82B5430B, 0x82C99F0B},
        {0xFF141414, 0xFFDC3232, 0xFF4B2525, 0xFFF0F000}, {0x64000000, 0x82DC0000, 0x82782D0A, 0x82785A00},
        {0xC8A0A0A0, 0xC8EA6464, 0xC8BE8C46, 0xC8C8C83C},
    };
    if (team == 0 && element == 5)
        return 0x82FFFFFF;
    if (team < 1 || team > 4 || element < 0 || element > 8)
        return 0xFFFFFFFF;
    // Rows are elements and columns are teams 1..4, hence team - 1.
    return colours[element][team - 1];
}
