/*
 * Draws one team's score panel. init fixes the team's colours and a 140 by 200 box with two
 * outlines, each one pixel further up and left. draw fills and frames that box with partial alpha,
 * lists the team's players and then its eliminated ones, and ends with the games won. Both lists
 * share eight lines, at offsets 20 to 160.
 */
#include "client/game/team_panel.h"

#include <string>

#include "client/game/team_lookups.h"
#include "client/game_data.h"

namespace {

constexpr int panelFont = 1;
constexpr Argb cornsilk = 0xFFFFF8DC;
constexpr Argb white = 0xFFFFFFFF;
constexpr Argb bestColour = 0xFF7CFC00;
constexpr Argb bestFaded = 0x4B7CFC00;
constexpr Argb faded = 0x4BFFFFFF;
constexpr int lineStep = 20;
constexpr int lastLine = 160;

// Keeps the colour's RGB and sets its top byte: 0xFF123456 with 0x78 gives 0x78123456.
Argb withAlpha(Argb colour, Argb alpha) { return (colour & 0x00FFFFFF) | alpha << 24; }

int powerUpIcon(int powerUp)
{
    switch (powerUp) {
    case 1:
        return 36;
    case 2:
        return 38;
    case 3:
        return 37;
    default:
        return 0;
    }
}

} // namespace

void cTeamPanel::init(int t, Point topLeft)
{
    team = t;
    fillColor = getTeamColor(t, 1);
    frameColor = getTeamColor(t, 2);
    gamesWon = 0;
    const int x = topLeft.x, y = topLeft.y;
    box = {x, y, x + 140, y + 200};
    outline1 = {x - 1, y - 1, x + 139, y + 199};
    outline2 = {x - 2, y - 2, x + 138, y + 198};
}

void cTeamPanel::draw(const std::array<cPlayer, 32>& players, bool gameOver, int bestPlayerId) const
{
    Graphics& g = graphics();
    g.fill(box, withAlpha(fillColor, 0x78));
    g.outline(outline1, withAlpha(fillColor, 0xC8));
    g.outline(outline2, withAlpha(fillColor, 0xAA));
    GameFont& font = g.font(panelFont);
    font.setScale(1.0f, 1.0f);
    Argb textColour = cornsilk;
    const int x = box.left, y = box.top;
    int o = lineStep;
    for (const cPlayer& slot : players) {
        // A slot past the last line is skipped, so a crowded team shows only as many names as fit.
        if (slot.team != team || o > lastLine)
            continue;
        // The best player is marked green only once the game is over.
        const bool best = gameOver && slot.id == bestPlayerId;
        textColour = best ? bestColour : white;
        font.setColour(textColour);
        font.drawIn({x + 10, y + o + 17, x + 140, y + o + 50}, slot.name);
        // powerUpIcon gives 0 for no power-up, which skips the icon.
        if (const int icon = powerUpIcon(slot.powerUp))
            g.draw(icon, x + 108, y + o + 17);
        textColour = white;
        o += lineStep;
    }
    // Eliminated players follow on the next line.
    for (const cPlayer& slot : players) {
        // Eliminated means no current team (0) while bound for this team next game.
        if (slot.team != 0 || slot.teamNext != team || o > lastLine)
            continue;
        const bool best = gameOver && slot.id == bestPlayerId;
        font.setColour(best ? bestFaded : faded);
        font.drawIn({x + 10, y + o + 17, x + 140, y + o + 50}, slot.name);
        textColour = white;
        o += lineStep;
    }
    // The games-won line is white once any player line was drawn, and stays cornsilk otherwise.
    font.setColour(textColour);
    font.draw(x + 10, y + 10, "Team: " + std::to_string(gamesWon));
}
