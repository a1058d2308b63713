/*
 * Sets up one team's box from a team number and a top-left corner, then draws it each frame. The
 * fill uses the hover or plain colour and the caption gets a one-pixel shadow. Below it, names
 * fill fixed rows: members first, in slot order, then players out of play who chose this team.
 */
#include "client/team/team_box.h"

#include "client/game/team_lookups.h"

namespace {

constexpr int boxWidth = 210;
constexpr int boxHeight = 172;
constexpr int nameFont = 1;
constexpr int rowHeight = 24;
// Rows start at offset 24 and are drawn while the offset is at most 144, giving 24, 48, ..., 144:
// six rows.
constexpr int lastRow = 144;
constexpr Argb shadow = 0xF00A0A0A;
constexpr Argb nameColour = 0xF0F0F0F0;
// A player waiting for the next game is faded, yet reads at 4.5 : 1 on its plate.
constexpr Argb waitingShadow = 0x8C0A0A0A;
constexpr Argb waitingColour = 0x8CF0F0F0;
constexpr int waitingPlate = 50;

} // namespace

void cTeamBox::init(int t, int x, int y)
{
    team = t;
    caption = "Team " + std::to_string(t);
    area = {x, y, x + boxWidth, y + boxHeight};
    boxColor = getTeamColor(t, 1);
    captionColor = getTeamColor(t, 2);
    hoverBoxColor = getTeamColor(t, 3);
}

void cTeamBox::draw(const std::array<cPlayer, playerSlotCount>& players) const
{
    Graphics& g = graphics();
    g.fill(area, hovered ? hoverBoxColor : boxColor);
    GameFont& font = g.font(nameFont);
    font.setScale(1.0f, 1.0f);
    font.setColour(shadow);
    font.draw(area.left + 11, area.top + 9, caption);
    font.setColour(captionColor);
    font.draw(area.left + 10, area.top + 8, caption);

    // The shadow copy sits two pixels right of and below the text and is drawn first, so the text
    // covers it.
    const auto name = [&](int offset, const std::string& text, Argb back, Argb front) {
        font.setColour(back);
        font.draw(area.left + 12, area.top + offset + 8, text);
        font.setColour(front);
        font.draw(area.left + 10, area.top + offset + 6, text);
    };
    int offset = rowHeight;
    int members = 0;
    for (const cPlayer& p : players) {
        if (p.team != team)
            continue;
        // Members and waiting players share the same six rows; once the offset passes lastRow, the
        // rest are not shown.
        if (offset > lastRow)
            break;
        name(offset, p.name, shadow, nameColour);
        offset += rowHeight;
        ++members;
    }
    // Waiting players continue after the members actually drawn: with 2 members they start at
    // offset 72.
    offset = rowHeight * (1 + members);
    for (const cPlayer& p : players) {
        // A waiting player is one in team 0 whose teamNext is this team.
        if (p.team != 0 || p.teamNext != team)
            continue;
        if (offset > lastRow)
            break;
        // The faded name lies on a dark plate, the only ground it shows on.
        g.drawStretched(waitingPlate, {area.left + 6, area.top + offset + 6, area.left + 16 + font.width(p.name),
                                       area.top + offset + 26});
        name(offset, p.name, waitingShadow, waitingColour);
        offset += rowHeight;
    }
}
