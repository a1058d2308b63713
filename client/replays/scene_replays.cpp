/*
 * Runs the replay browser scene. init resets the slide and buttons and rescans the folder;
 * connectInput routes mouse and keyboard events to the on* handlers; frame draws the panel shifted
 * by slideOffset and advances the animation. The handlers set the selection, scroll and hover
 * fields that the drawing reads, and the hoverRow set by onMouseMove decides what a list click
 * does. [Play], a double click, Esc, right click and [Close] all set closing; animate then slides
 * the panel up, and handOver either plays the selected file or returns to the login scene.
 */
#include "client/replays/scene_replays.h"

#include <ClanLib/display.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "base/clock.h"
#include "base/log.h"
#include "client/app/input/keys.h"
#include "client/audio/sound_sink.h"
#include "client/game_data.h"
#include "client/globals.h"
#include "client/login/scene_login.h"
#include "client/replays/demo.h"
#include "client/replays/replay_list.h"
#include "client/replays/replay_start.h"

namespace {

const std::string folder = "replays";
constexpr int textFont = 2;
constexpr int hoverSound = 6;
constexpr int clickSound = 7;
// The panel starts one screen height above the view, and handOver waits until it is back there.
constexpr float screenHeight = 768.0f;
constexpr float slideStartVelocity = 3.0f;
// Rows start at y 205, 25 apart, and are drawn while their top is below 600. That gives 16 rows: k
// = 15 tops at 580, and k = 16 would top at 605.
constexpr int firstRowTop = 205;
constexpr int rowHeight = 25;
constexpr int rowsBottom = 600;
constexpr int smallTextTag = 47;
constexpr int selectionBar = 48;

namespace colour {
constexpr Argb title = 0xfff0c228;
constexpr Argb highlight = 0xfff09028;
constexpr Argb normal = 0xffad6117;
constexpr Argb grey = 0xff616161;
constexpr Argb selectedHover = 0xff5ac85a;
constexpr Argb selected = 0xff468246;
constexpr Argb armedHover = 0xffff0a0a;
constexpr Argb armed = 0xffbe1e1e;
constexpr Argb white = 0xffffffff;
} // namespace colour

namespace button {
// Mouse event ids compared in onMouseDown.
constexpr int left = 0;
constexpr int right = 1;
constexpr int wheelUp = 3;
constexpr int wheelDown = 4;
} // namespace button

} // namespace

cSceneReplays::cSceneReplays(cSceneLogin& login, GameData& game, cClientDemo& demo)
    : login_(login), game_(game), demo_(demo)
{
}

cSceneReplays::~cSceneReplays()
{
    deinit();
    unload();
}

bool cSceneReplays::init()
{
    // An offset of -768 puts the panel fully above the screen before it slides in.
    slideVelocity = slideStartVelocity;
    slideOffset = -screenHeight;
    slidingIn = true;
    closing = false;
    listArea = {100, 180, 940, 629};
    closeButton = {740, 650, 910, 695};
    playButton = {100, 650, 280, 695};
    deleteButton = {420, 650, 630, 695};
    hoverClose = hoverPlay = hoverDelete = deleteArmed = false;
    hoverRow = 0;
    scanReplays();
    return true;
}

bool cSceneReplays::deinit()
{
    inputSlots_.reset();
    inputConnected = false;
    initialised = false;
    return true;
}

bool cSceneReplays::connectInput()
{
    inputSlots_ = std::make_unique<CL_SlotContainer>();
    // Without a window no signal is connected, yet the call still succeeds.
    if (theApp.window) {
        CL_InputContext* ic = theApp.window->get_ic();
        inputSlots_->connect(ic->get_mouse().sig_key_down(), this, &cSceneReplays::mouseDownSlot);
        inputSlots_->connect(ic->get_mouse().sig_pointer_move(), this, &cSceneReplays::mouseMoveSlot);
        inputSlots_->connect(ic->get_keyboard().sig_key_down(), this, &cSceneReplays::keyDownSlot);
    }
    return true;
}

void cSceneReplays::keyDownSlot(const CL_InputEvent& event) { onKeyDown(inputEventOf(event)); }
void cSceneReplays::mouseDownSlot(const CL_InputEvent& event) { onMouseDown(inputEventOf(event)); }
void cSceneReplays::mouseMoveSlot(const CL_InputEvent& event) { onMouseMove(inputEventOf(event)); }

void cSceneReplays::scanReplays() { rescan(login_.replaySelection, login_.replayScroll); }

void cSceneReplays::rescan(const std::string& name, int wantedScroll)
{
    // `files` is replaced here, so indexes into the old list are meaningless afterwards.
    files = listReplayFiles(folder);
    // By name: a file that a recording, a cut or a join put above the chosen
    // one must not take its place.
    const auto chosen = std::find(files.begin(), files.end(), name);
    if (name.empty() || chosen == files.end()) {
        selected = -1;
        scroll = 0;
        return;
    }
    selected = static_cast<int>(chosen - files.begin());
    // This scrolls as little as needed to show the chosen row. Example: selected 20 with wanted 0
    // gives clamp(0, 5, 20) = 5, so row 20 is the last visible one; wanted 30 gives 20.
    scroll = std::clamp(wantedScroll, selected - visibleRows + 1, selected);
}

bool cSceneReplays::chosenInView() const
{
    return isFile(selected) && selected >= scroll && selected < scroll + visibleRows;
}

void cSceneReplays::playSelected()
{
    if (!chosenInView())
        return;
    // `selected` is left set, which is what makes handOver play this file rather than return to
    // login.
    base::logf("Playing Replay: %s\n", base::printable(files[static_cast<std::size_t>(selected)]).c_str());
    slideVelocity = slideStartVelocity;
    closing = true;
    login_.replaySelection = files[static_cast<std::size_t>(selected)];
    login_.replayScroll = scroll;
}

void cSceneReplays::startClosing()
{
    // Clearing the choice makes handOver go back to the login scene.
    selected = -1;
    slideVelocity = slideStartVelocity;
    closing = true;
}

// 0 when there are no more files than visible rows.
int cSceneReplays::lastScroll() const { return std::max(0, static_cast<int>(files.size()) - visibleRows); }

void cSceneReplays::onKeyDown(const InputEvent& event)
{
    const std::optional<keys::Key> key = keys::fromEventId(event.id);
    if (key == keys::Key::Esc)
        startClosing();
    else if (key == keys::Key::Enter && keys::altHeld())
        theApp.toggleFullscreen();
}

void cSceneReplays::onMouseDown(const InputEvent& event)
{
    // Clicks are ignored while sliding out, though keys still act.
    if (closing)
        return;
    switch (event.id) {
    case button::left:
        if (listArea.contains(event.x, event.y))
            clickList(event.x, event.y);
        else if (playButton.contains(event.x, event.y))
            playSelected();
        else if (deleteButton.contains(event.x, event.y))
            clickDelete();
        else if (closeButton.contains(event.x, event.y))
            startClosing();
        break;
    case button::right:
        startClosing();
        break;
    case button::wheelUp:
        if (listArea.contains(event.x, event.y) && scroll > 0)
            scroll = std::max(0, scroll - 3);
        break;
    case button::wheelDown:
        if (listArea.contains(event.x, event.y) && scroll < static_cast<int>(files.size()) - visibleRows)
            scroll = std::min(scroll + 3, lastScroll());
        break;
    default:
        break;
    }
    // Any click away from [Delete] disarms it, so deleting needs two clicks on it in a row.
    if (!deleteButton.contains(event.x, event.y))
        deleteArmed = false;
}

void cSceneReplays::clickList(int, int)
{
    // The row is taken from hoverRow, set by the last pointer move; the click position is not
    // used.
    if (hoverRow == 1) {
        if (scroll > 0)
            --scroll;
        return;
    }
    if (hoverRow == 18) {
        if (scroll < static_cast<int>(files.size()) - visibleRows)
            ++scroll;
        return;
    }
    // Rows 2..17 map to files from `scroll`: with scroll 10, hoverRow 2 is file 10.
    const int clicked = scroll + hoverRow - 2;
    if (hoverRow < 2 || !isFile(clicked))
        return;
    // Ctrl-click joins the chosen file (first) with the clicked one (second).
    if (isFile(selected) && keys::isHeld(keys::Key::Ctrl)) {
        // The file clicked last is the one chosen afterwards, the list left
        // where it is (moved only as far as keeps that file in view); the
        // choice of an earlier visit is for entering the browser only. The
        // join's click starts no double click.
        const std::string picked = files[static_cast<std::size_t>(clicked)];
        demo_.combine(files[static_cast<std::size_t>(selected)], picked);
        rescan(picked, scroll);
        doubleClickTimer = 0;
        return;
    }
    // A second click on the same file before doubleClickMs has run down plays it.
    if (doubleClickTimer > 0 && selected == clicked)
        playSelected();
    doubleClickTimer = doubleClickMs;
    selected = clicked;
}

void cSceneReplays::clickDelete()
{
    // The first click only arms the button, turning it red.
    if (!deleteArmed) {
        deleteArmed = true;
        return;
    }
    if (chosenInView()) {
        const std::string& name = files[static_cast<std::size_t>(selected)];
        base::logf("deleting file %s\n", base::printable(name).c_str());
        // unlink, never a folder: a link goes, not what it points to.
        if (::unlink((folder + "/" + name).c_str()) != 0) {
            base::logf("error deleting file %s\n", base::printable(name).c_str());
        } else {
            // The file that followed the deleted one is chosen next, if any.
            login_.replaySelection = isFile(selected + 1) ? files[static_cast<std::size_t>(selected) + 1] : "";
            login_.replayScroll = scroll;
            sounds().play(clickSound);
            scanReplays();
        }
    }
    deleteArmed = false;
}

void cSceneReplays::onMouseMove(const InputEvent& event)
{
    hoverClose = hoverPlay = hoverDelete = false;
    if (listArea.contains(event.x, event.y)) {
        // Rows are 25 pixels tall from listArea's top: with top 180, y 180..204 is row 1
        // ("..up..") and y 205 starts row 2.
        hoverRow = std::clamp((event.y - listArea.top) / rowHeight + 1, 1, 18);
    } else {
        hoverRow = 0;
        if (closeButton.contains(event.x, event.y))
            hoverClose = true;
        else if (playButton.contains(event.x, event.y) && chosenInView())
            hoverPlay = true;
        else if (deleteButton.contains(event.x, event.y) && chosenInView())
            hoverDelete = true;
        else
            nothingHovered = true;
    }
    // The hover sound plays only when the pointer reaches a button from empty space outside the
    // list, not when it moves from one button to another.
    if (nothingHovered && (hoverClose || hoverPlay || hoverDelete)) {
        nothingHovered = false;
        sounds().play(hoverSound);
    }
}

bool cSceneReplays::frame()
{
    Graphics& g = graphics();
    g.pushTransform();
    // Everything until popTransform slides with the panel; the music banner and "playing demo..."
    // are drawn unshifted.
    g.translate(0, slideOffset);
    // Both pictures upside down: their top edges lie below their bottoms.
    g.drawStretched(7, {0, 768, 1044, -205});
    g.drawStretched(33, {54, 749, 939, 65});
    GameFont& font = g.font(textFont);
    font.setScale(1.5f, 1.5f);
    font.setColour(colour::title);
    font.draw(512 - font.width("Replays") / 2, 85, "Replays");
    drawList(font);
    drawButtons(font);
    font.setScale(1.0f, 1.0f);
    g.popTransform();
    game_.drawMusicBanner();

    const std::uint64_t now = base::nowMs();
    animate(now);
    if (closing && selected != -1) {
        font.setScale(1.0f, 1.0f);
        font.setColour(colour::white);
        font.draw(512 - font.width("playing demo...") / 2, 200, "playing demo...");
    }
    // Taken after animate, which measures the time since the previous frame.
    lastFrameTime = now;
    // The hand-over happens once the panel is fully above the screen.
    if (closing && slideOffset <= -screenHeight)
        handOver();
    return true;
}

void cSceneReplays::drawList(GameFont& font)
{
    // So small, the list's lines lie on white tags, drawn without the outline
    // that would smear into their letters; the light colour under the pointer
    // keeps it.
    const auto onTag = [&](int x, int y, const std::string& text, bool hovered) {
        // The tag's right edge is capped at 946.
        graphics().drawStretched(smallTextTag, {x - 5, y + 3, std::min(x + 5 + font.width(text), 946), y + 24});
        font.setOnPlate(!hovered);
    };
    font.setScale(0.4f, 0.4f);
    const bool upHovered = scroll > 0 && hoverRow == 1;
    font.setColour(scroll <= 0 ? colour::grey : upHovered ? colour::highlight : colour::normal);
    onTag(100, 180, "..up..", upHovered);
    font.draw(100, 180, "..up..");
    font.setOnPlate(false);
    int rows = 0;
    // The loop stops at the list's bottom edge or at the last file; `rows` counts the rows drawn.
    for (int k = 0; firstRowTop + rowHeight * k < rowsBottom && isFile(scroll + k); ++k, ++rows) {
        const int index = scroll + k;
        const bool hovered = hoverRow == k + 2;
        const int y = firstRowTop + rowHeight * k;
        const std::string text = replayRowText(files[static_cast<std::size_t>(index)]);
        if (index == selected) {
            // The chosen row lies on a white bar across the list, its dark
            // green without the outline (which would merge with it).
            graphics().drawStretched(selectionBar, {114, y + 1, 946, y + 25});
            font.setColour(hovered ? colour::selectedHover : colour::selected);
            font.setOnPlate(!hovered);
        } else {
            font.setColour(hovered ? colour::highlight : colour::normal);
            onTag(120, y, text, hovered);
        }
        font.drawIn({120, y, 940, y + 30}, text);
        font.setOnPlate(false);
    }
    // "..down.." is lit only when a file lies past the last drawn row. It sits just below that
    // row, so with 3 files it is at 205 + 75 = 280.
    const bool more = isFile(scroll + rows);
    const bool downHovered = more && hoverRow == 18;
    const int downTop = firstRowTop + rowHeight * rows;
    font.setColour(!more ? colour::grey : downHovered ? colour::highlight : colour::normal);
    onTag(100, downTop, "..down..", downHovered);
    font.draw(100, downTop, "..down..");
    font.setOnPlate(false);
}

void cSceneReplays::drawButtons(GameFont& font)
{
    font.setScale(0.6f, 0.6f);
    // Grey while they would do nothing: no file chosen, or its row out of view.
    const bool none = !chosenInView();
    font.setColour(none ? colour::grey : hoverPlay ? colour::highlight : colour::normal);
    font.drawIn(playButton, "[Play]");
    Argb deleteColour = colour::normal;
    if (none)
        deleteColour = colour::grey;
    else if (deleteArmed)
        deleteColour = hoverDelete ? colour::armedHover : colour::armed;
    else if (hoverDelete)
        deleteColour = colour::highlight;
    font.setColour(deleteColour);
    font.drawIn(deleteButton, "[Delete]");
    font.setColour(hoverClose ? colour::highlight : colour::normal);
    font.drawIn(closeButton, "[Close]");
}

void cSceneReplays::animate(std::uint64_t now)
{
    // If the clock went back, no time has passed.
    std::int64_t dt = now >= lastFrameTime ? static_cast<std::int64_t>(now - lastFrameTime) : 0;
    if (doubleClickTimer > 0)
        doubleClickTimer = static_cast<std::int32_t>(std::max<std::int64_t>(0, doubleClickTimer - dt));
    if (slidingIn) {
        // The first slide-in step uses dt 1, because lastFrameTime is 0 or left over from an
        // earlier visit and would give a huge step.
        if (slideOffset == -screenHeight)
            dt = 1;
        slideOffset += static_cast<float>(dt) * slideVelocity;
        // Speed decays with elapsed time: a 16 ms frame multiplies it by about 0.947.
        slideVelocity *= 1.0f - static_cast<float>(dt) / 300.0f;
        if (slideOffset >= 0) {
            slidingIn = false;
            slideOffset = 0;
        }
    }
    if (closing) {
        // Closing overrides any slide-in still under way.
        slidingIn = false;
        slideOffset -= static_cast<float>(dt) * slideVelocity;
        slideVelocity *= 1.0f - static_cast<float>(dt) / 300.0f;
    }
}

void cSceneReplays::handOver()
{
    // Cleared first, so the hand-over runs only once.
    closing = false;
    disconnectInput();
    if (isFile(selected)) {
        const std::string path = folder + "/" + files[static_cast<std::size_t>(selected)];
        sceneManager.setCurrent(sceneid::game);
        sceneManager.setBackground(sceneid::none);
        // The game view is reset before the replay starts feeding it records.
        enterReplayStartState(game_);
        demo_.play(path);
        login_.overlayOpen = false;
    } else {
        sceneManager.setCurrent(sceneid::login);
        sceneManager.setBackground(sceneid::none);
    }
}
