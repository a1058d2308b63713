#pragma once
// Scene 3 until the team selection exists: one line over the game view that
// joins a team, watches or leaves.
#include <memory>
#include <string>

#include <ClanLib/signals.h>

#include "client/input_event.h"
#include "client/scene.h"

class CL_InputEvent;
class cSceneMain;

class cSceneInterim : public cScene {
public:
    static constexpr const char* line = "1-4: join a team   0: watch   Esc: game   Q: leave";

    explicit cSceneInterim(cSceneMain& game);
    ~cSceneInterim() override;

    // Puts the game view behind.
    bool init() override;
    bool deinit() override;
    bool frame() override;
    bool connectInput() override;

    // 1..4 join that team and 0 watches (closing); Esc closes; Q leaves the game.
    void onKeyDown(const InputEvent& event);
    // Back to the game view.
    void close();

private:
    void keyDownSlot(const CL_InputEvent& event);

    cSceneMain& game_;
    std::unique_ptr<CL_SlotContainer> slots_;
};
