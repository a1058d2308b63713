#pragma once
// Scenes 3 and 4 until the team selection and the game view exist: the
// background picture and one line saying what the login led to. Esc leaves
// to the login screen.
#include <memory>
#include <string>

#include <ClanLib/signals.h>

#include "client/input_event.h"
#include "client/scene.h"

class CL_InputEvent;
class cSceneLogin;
class cServer;
struct GameData;

class cSceneInterim : public cScene {
public:
    cSceneInterim(const cSceneLogin& login, const GameData& game, cServer& embedded);
    ~cSceneInterim() override;

    bool init() override { return true; }
    bool deinit() override;
    // Ticks a hosted server, then draws.
    bool frame() override;
    bool connectInput() override;

    void onKeyDown(const InputEvent& event);
    // "Logged in as <nick>, id <n>, <k> players", "Watching" or "Replay".
    std::string line() const;

private:
    void keyDownSlot(const CL_InputEvent& event);
    void leave();

    const cSceneLogin& login_;
    const GameData& game_;
    cServer& embedded_;
    std::unique_ptr<CL_SlotContainer> slots_;
};
