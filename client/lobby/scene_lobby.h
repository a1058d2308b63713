#pragma once
// The lobby (scene 8): slides down over the login screen, lists game
// servers (the master server's or those answering on the local network)
// with their pings, chats over IRC in internet mode, and hands the chosen
// server to the login scene, which connects as if it had been typed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <ClanLib/signals.h>

#include "client/app/display/graphics.h"
#include "client/app/input/input_event.h"
#include "client/app/scene.h"
#include "client/lobby/lobby_gui.h"
#include "client/lobby/lobby_settings.h"
#include "client/lobby/lobby_shared.h"
#include "client/lobby/lobby_workers.h"

class CL_InputEvent;
class cSceneLogin;
struct GameData;

namespace lobbycolour {
inline constexpr Argb normal = 0xffad6117;
inline constexpr Argb hover = 0xfff09028;
inline constexpr Argb unavailable = 0xff616161;
inline constexpr Argb activeMode = 0xff7cdc28;
inline constexpr Argb header = 0xff000000;
inline constexpr Argb connecting = 0xffffffff;
} // namespace lobbycolour

class cSceneLobby : public cScene {
public:
    using GuiFactory = std::function<std::unique_ptr<lobby::LobbyGui>()>;
    static constexpr int doubleClickMs = 2000;
    static constexpr float screenHeight = 768.0f;

    // Without a factory the library's GUI over the data archive.
    cSceneLobby(cSceneLogin& login, GameData& game, GuiFactory makeGui = {}, lobby::LobbyTimings timings = {});
    ~cSceneLobby() override;

    // A visit: the GUI on the first, the welcome lines, the update thread,
    // the slide-in from above.
    bool init() override;
    // Ends both threads and drops the input.
    bool deinit() override;
    bool frame() override;
    bool connectInput() override;

    void onKeyDown(const InputEvent& event);
    void onMouseDown(const InputEvent& event);
    void onMouseMove(const InputEvent& event);
    // A left click on a row with its "IP" text.
    void onTreeSelection(const std::string& address);
    // Return in the chat input.
    void onChatReturn();

    lobby::LobbyGui* gui() const { return gui_.get(); }
    lobby::LobbyShared& shared() { return shared_; }
    lobby::LobbyWorkers* workers() const { return workers_.get(); }
    // The mode the list shows: local whenever no master server is set.
    bool internetAvailable() const { return !settings_.masterHost.empty(); }

    float slideSpeed = 0;
    float slideOffset = 0;
    std::uint64_t lastFrameTime = 0;
    bool slidingIn = false;
    bool closing = false;
    std::string chosenAddress;
    std::string selectedAddress;
    std::int32_t doubleClickTimer = 0;

    Rect connectRect, refreshRect, cancelRect, localRect, internetRect;
    bool hoverConnect = false, hoverRefresh = false, hoverCancel = false, hoverLocal = false, hoverInternet = false;
    bool hoverArmed = true;

private:
    void keyDownSlot(const CL_InputEvent& event);
    void mouseDownSlot(const CL_InputEvent& event);
    void mouseMoveSlot(const CL_InputEvent& event);

    int mode();
    void changeMode(int mode);
    // Every way of leaving; a join names the address.
    void leave(bool withSound, const std::string& address = {});
    // Clicks and Return the GUI reported during this frame's drawing.
    void takeGuiEvents();
    void applyListUpdates();
    void drawHeaders();
    void drawButtons(GameFont& font);
    void drawNotice(GameFont& font);
    void animate(std::uint64_t now);
    void handOver();

    cSceneLogin& login_;
    GameData& game_;
    GuiFactory makeGui_;
    const lobby::LobbyTimings timings_;
    lobby::LobbySettings settings_;
    lobby::LobbyShared shared_;
    std::unique_ptr<lobby::LobbyGui> gui_;
    std::unique_ptr<lobby::LobbyWorkers> workers_;
    std::unique_ptr<CL_SlotContainer> inputSlots_;
    bool connectingAnnounced_ = false;
    struct GuiEvent {
        bool chatReturn;
        std::string address;
    };
    std::vector<GuiEvent> guiEvents_;
};
