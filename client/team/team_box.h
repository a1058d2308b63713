#pragma once
// One team's box on the team selection panel: its area, colours and the
// names of its members and of the players waiting to join it.
#include <array>
#include <string>

#include "client/app/display/graphics.h"
#include "client/game_data.h"

class cTeamBox {
public:
    // The box of `team` (1..4) with its top-left corner at (x, y).
    void init(int team, int x, int y);
    // The members in slot order, then those out of play who chose this team
    // for the next game, in six rows at most.
    void draw(const std::array<cPlayer, playerSlotCount>& players) const;

    int team = -1;
    std::string caption;
    Rect area;
    Argb boxColor = 0;
    Argb captionColor = 0;
    Argb hoverBoxColor = 0;
    bool hovered = false;
};
