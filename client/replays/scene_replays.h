#pragma once
// The replay browser (scene 9): slides down over the login screen, lists the
// replay files of "replays", and plays, deletes or joins them; it slides up
// again towards the login screen or into the game view playing the chosen
// replay. The chosen file's name and the scroll position are kept in the
// login scene between visits.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ClanLib/signals.h>

#include "client/app/display/graphics.h"
#include "client/app/input/input_event.h"
#include "client/app/scene.h"

class CL_InputEvent;
class cClientDemo;
class cSceneLogin;
struct GameData;

class cSceneReplays : public cScene {
public:
    static constexpr int visibleRows = 16;
    static constexpr int doubleClickMs = 2000;

    cSceneReplays(cSceneLogin& login, GameData& game, cClientDemo& demo);
    ~cSceneReplays() override;

    // A fresh visit: slide-in from above, the list scanned anew.
    bool init() override;
    // Drops the input; the next visit starts with init again.
    bool deinit() override;
    bool frame() override;
    bool connectInput() override;

    // The list, and the file the login scene remembers selected (and
    // scrolled into view) when it is still there; else nothing selected.
    void scanReplays();
    // Slides out towards playing the selected file, when its row is in view.
    void playSelected();
    void onKeyDown(const InputEvent& event);
    void onMouseDown(const InputEvent& event);
    void onMouseMove(const InputEvent& event);

    float slideVelocity = 0;
    float slideOffset = 0;
    std::uint64_t lastFrameTime = 0;
    std::int32_t doubleClickTimer = 0;
    bool slidingIn = false;
    bool closing = false;
    Rect listArea;
    Rect closeButton;
    Rect playButton;
    Rect deleteButton;
    bool hoverClose = false;
    bool hoverPlay = false;
    bool hoverDelete = false;
    bool nothingHovered = false;
    bool deleteArmed = false;
    int hoverRow = 0; // 0 none, 1 "..up..", 2..17 the rows, 18 "..down.."
    int selected = -1;
    std::vector<std::string> files;
    int scroll = 0;

private:
    void keyDownSlot(const CL_InputEvent& event);
    void mouseDownSlot(const CL_InputEvent& event);
    void mouseMoveSlot(const CL_InputEvent& event);

    bool isFile(int index) const { return index >= 0 && index < static_cast<int>(files.size()); }
    // A file is chosen and its row shows: only then do [Play] and [Delete] act.
    bool chosenInView() const;
    // The list anew, with `name` chosen when it is still there and the list
    // scrolled from `wantedScroll` by as little as shows it; else nothing
    // chosen and the list at its top.
    void rescan(const std::string& name, int wantedScroll);
    int lastScroll() const;
    void clickList(int x, int y);
    void clickDelete();
    void startClosing();
    void drawList(GameFont& font);
    void drawButtons(GameFont& font);
    void animate(std::uint64_t now);
    void handOver();

    cSceneLogin& login_;
    GameData& game_;
    cClientDemo& demo_;
    std::unique_ptr<CL_SlotContainer> inputSlots_;
};
