#pragma once
// One of the four score panels at the screen corners: the team's players,
// its eliminated players faded, power-up icons and the games won.
#include <array>
#include <cstdint>

#include "client/app/display/graphics.h"

struct cPlayer;

class cTeamPanel {
public:
    void init(int team, Point topLeft);
    // `bestPlayerId` counts only while `gameOver`.
    void draw(const std::array<cPlayer, 32>& players, bool gameOver, int bestPlayerId) const;

    Argb frameColor = 0xFFFFFFFF;
    Argb fillColor = 0xFFFFFFFF;
    int team = 0;
    unsigned gamesWon = 0;
    Rect box;
    Rect outline1;
    Rect outline2;
};
