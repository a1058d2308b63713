#pragma once
// The options screen (scene 7): a board that swings in over the login
// screen with two cross-fading pages, the player's settings (steering,
// volume, music) and the hosted game's (limits, public or local, name,
// automatic recording, power-ups), a credits board and the full-screen
// switch. Every change acts at once on its owner; the login screen saves
// the configuration when it takes its input back.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <ClanLib/signals.h>

#include "client/app/display/graphics.h"
#include "client/app/input/input_event.h"
#include "client/app/scene.h"
#include "client/audio/sound_session.h"
#include "client/login/input_field.h"
#include "client/login/slider.h"
#include "client/options/board_swing.h"

class CL_InputEvent;
class cServer;
struct GameData;

class cSceneOptions : public cScene {
public:
    cSceneOptions(GameData& game, cServer& embedded);
    ~cSceneOptions() override;

    // Once per program run: the bars from the current settings, the name field.
    bool init() override;
    // Drops the input connections only; the scene stays initialised.
    bool deinit() override;
    bool frame() override;
    bool connectInput() override;

    void onMouseDown(const InputEvent& event);
    void onMouseMove(const InputEvent& event);
    void onKeyDown(const InputEvent& event);
    // Sound 6 when the pointer enters an item, unless the last one still plays.
    void playHoverSound(bool inside, bool& hoverFlag);
    // Moves the boards; the end of the swing out hands back to the login screen.
    void updateBoards(std::uint64_t now);
    // The two pages' opacity now, 0 for a page not drawn.
    int mainPageAlpha(std::uint64_t now) const;
    int morePageAlpha(std::uint64_t now) const;

    bool hoverPitch = false, hoverVolume = false, hoverSpeed = false, hoverMode = false, hoverOk = false,
         hoverMusic = false, hoverCredits = false, hoverFullScreen = false, hoverMore = false;
    bool creditsShown = false;
    bool closing = false;
    bool creditsClosing = false;
    bool morePage = false;
    bool hoverPlayers = false, hoverSpectators = false, hoverServerMode = false, hoverName = false,
         hoverAutoReplay = false, hoverPowerUps = false;
    bool hoverSoundStarted = false;
    SoundSession hoverSound;
    std::optional<cSlider> volumeSlider;
    std::optional<cSlider> speedSlider;

    Rect volumeArea, speedArea;
    static constexpr Rect pitchArea{520, 405, 920, 445};
    static constexpr Rect musicArea{520, 468, 880, 503};
    static constexpr Rect modeArea{520, 272, 910, 312};
    static constexpr Rect okArea{632, 536, 900, 617};
    static constexpr Rect creditsArea{730, 105, 900, 140};
    static constexpr Rect fullScreenArea{147, 105, 300, 193};
    static constexpr Rect moreArea{150, 540, 590, 595};
    static constexpr Rect playersArea{370, 215, 600, 250};
    static constexpr Rect spectatorsArea{601, 215, 910, 250};
    static constexpr Rect serverModeArea{395, 315, 910, 350};
    static constexpr Rect nameLabelArea{160, 365, 910, 400};
    static constexpr Rect autoReplayArea{260, 460, 910, 500};
    static constexpr Rect powerUpsArea{270, 265, 910, 305};
    static constexpr Rect nameFieldArea{460, 365, 880, 405};

    int titleY = 98;
    std::uint64_t pageSwitchTime = 0; // when the last page change completes, 0 none
    cInputField nameField;
    cInputField* focusedField = nullptr;
    BoardSwing board;
    BoardSwing credits;

    // The window-mode switch; tests replace it.
    std::function<void()> toggleFullscreen;

private:
    void keyDownSlot(const CL_InputEvent& event);
    void mouseDownSlot(const CL_InputEvent& event);
    void mouseMoveSlot(const CL_InputEvent& event);
    void clickMainPage(int x, int y);
    void clickMorePage(int x, int y);
    void clickEitherPage(int x, int y, std::uint64_t now);

    void drawBoard(std::uint64_t now);
    void drawMainPage(GameFont& font, int alpha);
    void drawMorePage(GameFont& font, int alpha);
    void drawSharedItems(GameFont& font);
    void drawCredits();

    GameData& game_;
    cServer& embedded_;
    std::unique_ptr<CL_SlotContainer> slots_;
};

// A bar's position for a setting of 0..1: nineteen steps, read back from
// six decimals without losing one, kept in 0..19.
int barPosition(double fraction);
