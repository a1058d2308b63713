#pragma once
// Scene 3: the team selection panel over the running game view. Keys 0 to 4
// or a click choose the spectator place or a team; Esc or the right button
// close it; Q or "Quit" leave the server; the game admin adds and removes
// computer players of a chosen team and difficulty.
#include <array>
#include <cstdint>
#include <memory>

#include <ClanLib/signals.h>

#include "client/app/display/graphics.h"
#include "client/app/input/input_event.h"
#include "client/app/scene.h"
#include "client/team/team_box.h"

class CL_InputEvent;
class cSceneMain;

class cSceneTeam : public cScene {
public:
    explicit cSceneTeam(cSceneMain& game);
    ~cSceneTeam() override;

    // Lays out the panel, puts the game view behind it and greets a player
    // in no team with a sound.
    bool init() override;
    bool deinit() override;
    bool frame() override;
    bool connectInput() override;

    void onKeyDown(const InputEvent& event);
    void onMouseDown(const InputEvent& event);
    // Hover flags from the pointer's position; entering an area plays a sound.
    void onMouseMove(const InputEvent& event);
    // Sends the choice: 0 spectator, 1..4 a team.
    void chooseTeam(std::uint8_t team);
    // Back to the game view with the pointer centred and no steering left.
    void close();

    std::unique_ptr<CL_SlotContainer> inputSlots;
    std::array<cTeamBox, 4> teamBoxes;
    Rect teamSelectorArea, difficultyArea, addArea, removeArea, spectatorArea, quitArea;
    bool hoverTeamSelector = false, hoverDifficulty = false, hoverAdd = false, hoverRemove = false;
    bool hoverSpectator = false, hoverQuit = false;
    std::int8_t selectedTeam = 0;       // 0..3, black first
    std::int8_t selectedDifficulty = 0; // 0..2, easy first

private:
    void keyDownSlot(const CL_InputEvent& event);
    void mouseDownSlot(const CL_InputEvent& event);
    void mouseMoveSlot(const CL_InputEvent& event);

    cSceneMain& game_;
};
