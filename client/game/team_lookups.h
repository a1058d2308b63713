#pragma once
// What the game view knows about the four teams: names, announcer sounds
// and the colour of each drawn element.
#include <array>
#include <cstdint>
#include <string>

#include "client/app/display/graphics.h"

struct cPlayer;

// "black", "red", "brown", "yellow" for 1..4; "spectator" for 0 and 255;
// "?!?!?" for anything else.
std::string getTeamName(std::uint8_t team);
// The announcer sound naming a team: 30, 45, 31, 50; 51 for no team.
int getTeamSound(std::uint8_t team);
// 44 when at most one slot has the team now or next, else 48. `flawless`
// says that no slot of the team lacks a life and nobody of it is out.
int getTeamSizeSound(const std::array<cPlayer, 32>& players, std::uint8_t team, bool& flawless);

// Drawn elements of a team, 0..8: paddle, panel fill, panel frame and arc
// edges, (3 unused here), name, ball points, lightning, arc fill, (8).
// Team 0 has only element 5; everything else is opaque white.
Argb getTeamColor(int team, int element);
