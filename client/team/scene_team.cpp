/*
 * Runs the team selection panel. init lays out four team boxes and the button rectangles, and
 * connectInput routes ClanLib mouse and keyboard signals through the slot wrappers into onKeyDown,
 * onMouseDown and onMouseMove. frame draws the panel each tick from those same rectangles, with
 * the hover flags set by onMouseMove choosing bright or dim label colours. Choices are sent
 * through the owning cSceneMain as ChangeTeam, AddAI or RemoveAI messages, and close drops the
 * input connections and makes the game scene current.
 */
#include "client/team/scene_team.h"

#include <ClanLib/display.h>

#include "client/app/input/keys.h"
#include "client/app/input/pointer.h"
#include "client/audio/sound_sink.h"
#include "client/game/scene_main.h"
#include "client/game/team_lookups.h"
#include "client/game_data.h"
#include "client/globals.h"
#include "protocol/message_records.h"
#include "protocol/names.h"

namespace {

constexpr int greetingSound = 59;
constexpr int hoverSound = 6;
constexpr int chooseSound = 7;
constexpr int textFont = 2;
constexpr Argb titleColour = 0xFF82461E;
constexpr Argb hotColour = 0xFFF09028;
constexpr Argb coldColour = 0xFFAD6117;

// A hovered label gets the bright colour, any other the dim one.
Argb hot(bool hover) { return hover ? hotColour : coldColour; }

} // namespace

cSceneTeam::cSceneTeam(cSceneMain& game) : game_(game) {}

cSceneTeam::~cSceneTeam() { unload(); }

bool cSceneTeam::init()
{
    // Teams 1..4 form a two-by-two grid of 210 by 172 boxes: 292 + 210 = 502 leaves a 17-pixel gap
    // to 519, and 212 + 172 = 384 leaves 16 to 400.
    teamBoxes[0].init(1, 292, 212);
    teamBoxes[1].init(2, 519, 212);
    teamBoxes[2].init(3, 292, 400);
    teamBoxes[3].init(4, 519, 400);
    // Rectangles are left, top, right, bottom, as cTeamBox::init builds its area; spectator and
    // quit share the row 588..640 and meet at x = 600.
    spectatorArea = {292, 588, 600, 640};
    quitArea = {600, 588, 727, 640};
    teamSelectorArea = {160, 690, 350, 750};
    difficultyArea = {360, 690, 520, 750};
    addArea = {580, 690, 700, 750};
    removeArea = {720, 690, 900, 750};
    sceneManager.setBackground(sceneid::game);
    // Loading needs a window; the play below goes through sounds() either way.
    if (theApp.window)
        soundManager.load(greetingSound);
    const GameData& g = game_.game;
    // The modulo keeps an out-of-range myId inside the players array; team 0 is the spectator
    // place, so only a player in no team hears the greeting.
    if (g.players[g.myId % playerSlotCount].team == 0)
        sounds().play(greetingSound);
    return true;
}

bool cSceneTeam::deinit()
{
    // Destroying the slot container disconnects every signal connected in connectInput.
    inputSlots.reset();
    // The next showing lays out the panel and puts the game view behind again.
    initialised = false;
    return true;
}

bool cSceneTeam::connectInput()
{
    // Created on demand, so connectInput works again after a deinit has reset it.
    if (!inputSlots)
        inputSlots = std::make_unique<CL_SlotContainer>();
    // Without a window nothing is connected; the public on* handlers can still be called directly.
    if (theApp.window) {
        CL_InputContext* ic = theApp.window->get_ic();
        inputSlots->connect(ic->get_mouse().sig_key_down(), this, &cSceneTeam::mouseDownSlot);
        inputSlots->connect(ic->get_mouse().sig_pointer_move(), this, &cSceneTeam::mouseMoveSlot);
        inputSlots->connect(ic->get_keyboard().sig_key_down(), this, &cSceneTeam::keyDownSlot);
    }
    return true;
}

// Each slot converts the ClanLib event to the program's InputEvent, so the handlers themselves
// never see ClanLib input types.
void cSceneTeam::keyDownSlot(const CL_InputEvent& event) { onKeyDown(inputEventOf(event)); }
void cSceneTeam::mouseDownSlot(const CL_InputEvent& event) { onMouseDown(inputEventOf(event)); }
void cSceneTeam::mouseMoveSlot(const CL_InputEvent& event) { onMouseMove(inputEventOf(event)); }

void cSceneTeam::close()
{
    // Disconnecting first means no further panel input reaches these handlers once the game scene
    // is current.
    disconnectInput();
    pointer().setPosition(512, 384);
    game_.steerAccumulator = 0;
    sceneManager.setCurrent(sceneid::game);
}

void cSceneTeam::chooseTeam(std::uint8_t team)
{
    sounds().play(chooseSound);
    // Only the request is sent; nothing local changes, so the boxes show the new team once the
    // game data reflects it.
    game_.send(msg::Kind::ChangeTeam, msg::encode(msg::ChangeTeam{team}));
}

void cSceneTeam::onKeyDown(const InputEvent& event)
{
    // Key ids with no mapping are ignored.
    const std::optional<keys::Key> key = keys::fromEventId(event.id);
    if (!key)
        return;
    using keys::Key;
    switch (*key) {
    case Key::Esc:
        close();
        return;
    case Key::Digit0:
    case Key::Digit1:
    case Key::Digit2:
    case Key::Digit3:
    case Key::Digit4:
        // The team is the offset from Digit0, assuming consecutive digit codes: Digit3 gives 3, so
        // keys 0..4 send the spectator place or teams 1..4.
        chooseTeam(static_cast<std::uint8_t>(keys::code(*key) - keys::code(Key::Digit0)));
        close();
        return;
    case Key::Q:
        game_.leaveGame(false);
        return;
    case Key::KeypadPlus:
        // When nextMusic returns true the choice becomes "No Music"; playMusic then applies
        // whichever choice stands.
        if (game_.game.nextMusic())
            game_.game.customMusic = "No Music";
        game_.game.playMusic();
        return;
    case Key::Enter:
        // Only Alt+Enter toggles fullscreen; Enter alone does nothing here.
        if (keys::altHeld())
            theApp.toggleFullscreen();
        return;
    default:
        return;
    }
}

void cSceneTeam::onMouseDown(const InputEvent& event)
{
    // The right button closes without choosing; buttons other than left and right are ignored.
    if (event.id == CL_MOUSE_RIGHT) {
        close();
        return;
    }
    if (event.id != CL_MOUSE_LEFT)
        return;
    const int x = event.x, y = event.y;
    // Team boxes are tested first; a click inside one sends its team and closes.
    for (const cTeamBox& box : teamBoxes) {
        if (box.area.contains(x, y)) {
            chooseTeam(static_cast<std::uint8_t>(box.team));
            close();
            return;
        }
    }
    // The selectors hold 0-based indices, while messages carry 1-based values: selectedTeam 2
    // sends team 3.
    const auto team = static_cast<std::uint8_t>(selectedTeam + 1);
    const auto difficulty = static_cast<std::uint8_t>(selectedDifficulty + 1);
    // The branches are exclusive, so only the first rectangle that contains the click acts; a
    // click outside all of them does nothing.
    if (spectatorArea.contains(x, y)) {
        chooseTeam(0);
        close();
    } else if (removeArea.contains(x, y)) {
        game_.send(msg::Kind::RemoveAI, msg::encode(msg::RemoveAI{team, difficulty}));
    } else if (teamSelectorArea.contains(x, y)) {
        // Each click cycles the team 0, 1, 2, 3, 0; the difficulty below cycles 0, 1, 2, 0.
        selectedTeam = static_cast<std::int8_t>((selectedTeam + 1) % 4);
    } else if (difficultyArea.contains(x, y)) {
        selectedDifficulty = static_cast<std::int8_t>((selectedDifficulty + 1) % 3);
    } else if (addArea.contains(x, y)) {
        game_.send(msg::Kind::AddAI, msg::encode(msg::AddAI{team, difficulty}));
    } else if (quitArea.contains(x, y)) {
        game_.leaveGame(false);
    }
}

void cSceneTeam::onMouseMove(const InputEvent&)
{
    // The position comes from the pointer, not from the event's own coordinates.
    Pointer& p = pointer();
    const int x = p.x(), y = p.y();
    // Stores whether the pointer lies inside the area and plays the hover sound only on the move
    // from outside to inside, so moving within an area stays quiet.
    const auto hover = [&](const Rect& area, bool& flag) {
        const bool inside = area.contains(x, y);
        if (inside && !flag)
            sounds().play(hoverSound);
        flag = inside;
    };
    hover(spectatorArea, hoverSpectator);
    hover(quitArea, hoverQuit);
    hover(removeArea, hoverRemove);
    hover(teamSelectorArea, hoverTeamSelector);
    hover(difficultyArea, hoverDifficulty);
    hover(addArea, hoverAdd);
    // Each box keeps its own hovered flag, which cTeamBox::draw reads to choose its fill colour.
    for (cTeamBox& box : teamBoxes)
        hover(box.area, box.hovered);
}

bool cSceneTeam::frame()
{
    Graphics& g = graphics();
    // Both images go down first, so all text lands on top of them.
    g.draw(5, 269, 102);
    g.draw(34, 277, 109);
    GameFont& font = g.font(textFont);
    font.setScale(0.6f, 0.6f);
    font.setColour(titleColour);
    const std::string title = "Select your team:";
    // Centred on x = 512 using the width measured at the 0.6 scale just set: a 200-pixel title
    // starts at 412.
    font.draw(512 - font.width(title) / 2, 145, title);
    font.setColour(hot(hoverSpectator));
    font.draw(330, 610, "Spectator");
    font.setColour(hot(hoverQuit));
    font.draw(600, 610, "Quit");

    const GameData& game = game_.game;
    for (const cTeamBox& box : teamBoxes)
        box.draw(game.players);

    // The add and remove controls are only drawn when this player is the admin.
    if (game.adminId == game.myId) {
        g.draw(26, 108, 655);
        font.setColour(hot(hoverRemove));
        font.drawIn(removeArea, "Remove");
        // The team selector's text takes the chosen team's colour rather than a hover colour.
        font.setColour(getTeamColor(selectedTeam + 1, 2));
        font.drawIn(teamSelectorArea, teamName(selectedTeam + 1));
        font.setColour(hot(hoverDifficulty));
        font.drawIn(difficultyArea, difficultyName(selectedDifficulty + 1));
        font.setColour(hot(hoverAdd));
        font.drawIn(addArea, "Add");
    }
    // Restores full scale so the next user of this shared font does not inherit 0.6.
    font.setScale(1.0f, 1.0f);
    return true;
}
