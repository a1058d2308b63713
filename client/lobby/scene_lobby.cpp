/*
 * Runs the lobby scene. Each frame draws the sliding backdrop, applies the list changes the update
 * thread queued, draws the GUI and the scene's own buttons, then acts on the GUI events collected
 * during that drawing. The GUI and the workers are created on the first init and kept across
 * visits; each init writes fresh chat notes, resets the mode and the slide, and starts the update
 * thread. Leaving sets closing, asks the workers to stop and lets the slide carry the scene up;
 * once it is off screen, handOver returns to the login scene and connects to a chosen server, if
 * there is one.
 */
#include "client/lobby/scene_lobby.h"

#include <ClanLib/display.h>

#include <algorithm>
#include <deque>

#include "base/clock.h"
#include "base/log.h"
#include "client/app/display/font_manager.h"
#include "client/app/input/keys.h"
#include "client/app/scene_manager.h"
#include "client/audio/sound_sink.h"
#include "client/game_data.h"
#include "client/globals.h"
#include "client/lobby/chat_thread.h"
#include "client/lobby/lobby_random.h"
#include "client/login/scene_login.h"

namespace {

constexpr int headerFont = 1;
constexpr int textFont = 2;
constexpr int hoverSound = 6;
constexpr int clickSound = 7;
// Slide speed in pixels per ms at the start, and the share of speed lost per ms of step: with 50
// ms steps the speed falls by a sixth each step, 3, 2.5, 2.08 and so on.
constexpr float slideStartSpeed = 3.0f;
constexpr float slideDecay = 0.0033333334f;
constexpr float maxSlideStepMs = 50.0f;
constexpr int leftButton = 0;

// Shown when chat will be tried; the Internet button reuses it when no list has named chat
// settings yet.
const char* const connectingLine = "Connecting to Floeclash chat. Please wait for chat...";
const char* const notConnectedLine = "Not connected to the chat: line not sent";

} // namespace

cSceneLobby::cSceneLobby(cSceneLogin& login, GameData& game, GuiFactory makeGui, lobby::LobbyTimings timings)
    : login_(login), game_(game), makeGui_(std::move(makeGui)), timings_(timings)
{
    // Without a factory the library GUI is used, reading from the font manager's archive; tests
    // pass their own.
    if (!makeGui_)
        makeGui_ = [] { return lobby::makeLibraryLobbyGui(fontManager.archive); };
}

cSceneLobby::~cSceneLobby()
{
    // deinit ends the threads; the GUI and the workers outlive it and are dropped below.
    deinit();
    unload();
    // The threads end before the box they write to goes; the GUI goes in
    // its own order.
    workers_.reset();
    gui_.reset();
}

bool cSceneLobby::init()
{
    if (!gui_) {
        // Built once: later visits reuse this GUI, its chat history and the workers that write
        // into that history.
        gui_ = makeGui_();
        // The GUI reports from inside its own drawing and event handling:
        // what it reports is acted on after it returned.
        gui_->onRowClicked = [this](const std::string& address) { guiEvents_.push_back({false, address}); };
        gui_->onReturn = [this] { guiEvents_.push_back({true, {}}); };
        workers_ = std::make_unique<lobby::LobbyWorkers>(shared_, gui_->chat(), timings_);
    }
    // Input stays off through the slide-in; animate turns it on when the slide-in ends.
    gui_->disableInput();
    // The settings of this moment, copied on the main thread.
    settings_ = login_.lobbySettings;
    {
        std::lock_guard lock(shared_.listMutex);
        // Reset under the lock because the threads read these; chatSet false means no list of this
        // visit has named chat settings.
        shared_.lobbyMode = login_.lobbyMode;
        shared_.chatSet = false;
    }
    lobby::ChatHistory& chat = gui_->chat();
    chat.addLine("---", lobby::chatInfoColour);
    if (!internetAvailable())
        chat.addLine("No master server set: local servers only", lobby::chatInfoColour);
    else if (login_.lobbyMode == 1)
        chat.addLine("Switch to internet lobby for chat", lobby::chatInfoColour);
    else
        chat.addLine(connectingLine, lobby::chatInfoColour);
    // Flags left from the last visit are cleared before the update thread starts, and start() sets
    // refreshRunning again.
    connectingAnnounced_ = false;
    shared_.refreshRunning = false;
    shared_.startChat = false;
    workers_->start(settings_);

    // Each visit begins one screen height above its place, at full speed.
    slideSpeed = slideStartSpeed;
    slideOffset = -screenHeight;
    slidingIn = true;
    closing = false;
    chosenAddress.clear();
    selectedAddress.clear();
    connectRect = {740, 480, 910, 515};
    refreshRect = {100, 480, 280, 515};
    cancelRect = {420, 480, 580, 515};
    localRect = {100, 53, 280, 87};
    internetRect = {100, 88, 280, 123};
    hoverConnect = hoverRefresh = hoverCancel = hoverLocal = hoverInternet = false;
    // Armed so the first hover over an active button plays the sound.
    hoverArmed = true;
    return true;
}

bool cSceneLobby::deinit()
{
    // Keyboard and mouse are cut first; end() then blocks until both threads are joined.
    inputSlots_.reset();
    inputConnected = false;
    if (gui_)
        gui_->disableInput();
    if (workers_)
        workers_->end();
    initialised = false;
    return true;
}

bool cSceneLobby::connectInput()
{
    inputSlots_ = std::make_unique<CL_SlotContainer>();
    // Without a window nothing is connected, but the container still exists for deinit to drop.
    if (theApp.window) {
        CL_InputContext* ic = theApp.window->get_ic();
        inputSlots_->connect(ic->get_mouse().sig_key_down(), this, &cSceneLobby::mouseDownSlot);
        inputSlots_->connect(ic->get_mouse().sig_pointer_move(), this, &cSceneLobby::mouseMoveSlot);
        inputSlots_->connect(ic->get_keyboard().sig_key_down(), this, &cSceneLobby::keyDownSlot);
    }
    return true;
}

void cSceneLobby::keyDownSlot(const CL_InputEvent& event) { onKeyDown(inputEventOf(event)); }
void cSceneLobby::mouseDownSlot(const CL_InputEvent& event) { onMouseDown(inputEventOf(event)); }
void cSceneLobby::mouseMoveSlot(const CL_InputEvent& event) { onMouseMove(inputEventOf(event)); }

int cSceneLobby::mode()
{
    // lobbyMode is guarded by listMutex, since the workers also reach it.
    std::lock_guard lock(shared_.listMutex);
    return shared_.lobbyMode;
}

void cSceneLobby::leave(bool withSound, const std::string& address)
{
    if (withSound)
        sounds().play(clickSound);
    slideSpeed = slideStartSpeed;
    // An empty address keeps any earlier choice; handOver connects only when an address was
    // chosen.
    if (!address.empty())
        chosenAddress = address;
    // Returns at once; waiting for the threads is left to end().
    workers_->requestStop();
    closing = true;
}

void cSceneLobby::onKeyDown(const InputEvent& event)
{
    const std::optional<keys::Key> key = keys::fromEventId(event.id);
    if (key == keys::Key::Esc)
        leave(false);
    else if (key == keys::Key::Enter && keys::altHeld())
        theApp.toggleFullscreen();
}

void cSceneLobby::onMouseDown(const InputEvent& event)
{
    // Only the left button acts; the rectangles are tested in order, so a point in two goes to the
    // first.
    if (event.id != leftButton)
        return;
    const int x = event.x, y = event.y;
    if (refreshRect.contains(x, y)) {
        // While a refresh runs the button does nothing and plays no sound.
        if (!shared_.refreshRunning) {
            sounds().play(clickSound);
            workers_->requestRefresh();
        }
    } else if (cancelRect.contains(x, y)) {
        leave(true);
    } else if (connectRect.contains(x, y)) {
        if (!selectedAddress.empty())
            leave(true, selectedAddress);
    } else if (localRect.contains(x, y)) {
        // Without a master server the list is local whatever the mode says.
        if (mode() != 1 && internetAvailable()) {
            sounds().play(clickSound);
            changeMode(1);
        }
    } else if (internetRect.contains(x, y)) {
        if (mode() != 0 && internetAvailable()) {
            sounds().play(clickSound);
            bool announce = false;
            {
                std::lock_guard lock(shared_.listMutex);
                // The connecting note is written at most once per visit, and not when a list
                // already named chat settings.
                announce = !shared_.chatSet && !connectingAnnounced_;
            }
            if (announce) {
                gui_->chat().addLine(connectingLine, lobby::chatInfoColour);
                connectingAnnounced_ = true;
            }
            changeMode(0);
        }
    }
}

void cSceneLobby::changeMode(int newMode)
{
    // Stored in the login scene so the next visit starts in this mode.
    login_.lobbyMode = newMode;
    workers_->changeMode(newMode);
}

void cSceneLobby::onMouseMove(const InputEvent& event)
{
    const int x = event.x, y = event.y;
    const int current = mode();
    // Each move clears every hover and sets at most one, testing the rectangles in the order
    // clicks do.
    hoverConnect = hoverRefresh = hoverCancel = hoverLocal = hoverInternet = false;
    if (refreshRect.contains(x, y))
        hoverRefresh = true;
    else if (cancelRect.contains(x, y))
        hoverCancel = true;
    else if (connectRect.contains(x, y) && !selectedAddress.empty())
        hoverConnect = true;
    else if (localRect.contains(x, y) && current != 1 && internetAvailable())
        hoverLocal = true;
    else if (internetRect.contains(x, y) && current != 0 && internetAvailable())
        hoverInternet = true;
    else
        hoverArmed = true;
    const bool active =
        hoverCancel || hoverConnect || hoverLocal || hoverInternet || (hoverRefresh && !shared_.refreshRunning);
    // The sound plays on entering an active button; it is re-armed only by a move that matches
    // none of the branches above, so gliding straight from one active button to another stays
    // silent.
    if (hoverArmed && active) {
        hoverArmed = false;
        sounds().play(hoverSound);
    }
}

void cSceneLobby::onTreeSelection(const std::string& address)
{
    // The first click starts the timer; a second click on the same row before animate runs the
    // timer down leaves with that address. A second click on a different row only selects it, and
    // the running timer is not restarted.
    if (doubleClickTimer <= 0)
        doubleClickTimer = doubleClickMs;
    else if (address == selectedAddress && !selectedAddress.empty())
        leave(true, selectedAddress);
    selectedAddress = address;
}

void cSceneLobby::onChatReturn()
{
    lobby::cIRCThread* chat = workers_ ? workers_->chat() : nullptr;
    // Empty input is ignored. When the chat thread is connected but refuses the line, the text
    // stays in the input and no note is written.
    const std::string text = gui_->inputText();
    if (text.empty())
        return;
    // Kept in the input when it cannot go (no connection, a full queue).
    if (chat && chat->sendChatLine(text))
        gui_->clearInput();
    else if (!chat || !chat->connected)
        gui_->chat().addLine(notConnectedLine, lobby::chatInfoColour);
}

void cSceneLobby::takeGuiEvents()
{
    std::vector<GuiEvent> events;
    // Swapped out, so the loop runs over a fixed list while guiEvents_ starts empty for the next
    // frame.
    events.swap(guiEvents_);
    for (const GuiEvent& event : events) {
        if (event.chatReturn)
            onChatReturn();
        else if (!closing)
            onTreeSelection(event.address);
    }
    // Turned off after the events, so the click that closed the lobby is the last the GUI takes.
    if (closing)
        gui_->disableInput();
}

void cSceneLobby::applyListUpdates()
{
    // Called by frame with listMutex held; the swap empties the shared queue, so each update is
    // applied once and in queue order.
    std::deque<lobby::ListUpdate> updates;
    updates.swap(shared_.listUpdates);
    for (const lobby::ListUpdate& update : updates) {
        switch (update.kind) {
        case lobby::ListUpdate::Kind::clear:
            gui_->clearRows();
            break;
        case lobby::ListUpdate::Kind::addRow:
            gui_->addRow(update.row);
            break;
        case lobby::ListUpdate::Kind::setPing:
            gui_->setPing(update.position, update.ping);
            break;
        }
    }
}

void cSceneLobby::drawHeaders()
{
    // Each header starts at the last one's x plus its column width: 105, 385, 475, 605, 735, 805.
    GameFont& font = graphics().font(headerFont);
    font.setScale(1.1f, 1.1f);
    font.setColour(lobbycolour::header);
    int x = 105;
    for (const lobby::ListColumn& column : lobby::listColumns) {
        font.draw(x, 137, column.name);
        x += column.width;
    }
    font.setScale(1.0f, 1.0f);
}

void cSceneLobby::drawButtons(GameFont& font)
{
    const int current = mode();
    const auto pick = [](bool hovered) { return hovered ? lobbycolour::hover : lobbycolour::normal; };
    font.setScale(0.5f, 0.5f);
    font.setColour(shared_.refreshRunning ? lobbycolour::unavailable : pick(hoverRefresh));
    font.drawIn(refreshRect, "[Refresh]");
    font.setColour(pick(hoverCancel));
    font.drawIn(cancelRect, "[Cancel]");
    font.setColour(selectedAddress.empty() ? lobbycolour::unavailable : pick(hoverConnect));
    font.drawIn(connectRect, "[Connect]");
    // Without a master server Local shows as active whatever the mode, and Internet shows as
    // unavailable.
    const bool local = current == 1 || !internetAvailable();
    font.setColour(local ? lobbycolour::activeMode : pick(hoverLocal));
    font.drawIn(localRect, "[Local]");
    Argb internet = pick(hoverInternet);
    if (!internetAvailable())
        internet = lobbycolour::unavailable;
    else if (current == 0)
        internet = lobbycolour::activeMode;
    font.setColour(internet);
    font.drawIn(internetRect, "[Internet]");
}

void cSceneLobby::drawNotice(GameFont& font)
{
    if (!shared_.newerVersion)
        return;
    // Two draws each frame make the notice flicker: red runs from 220 to 249, green from 120 to
    // 159, blue stays 20.
    const std::uint32_t first = lobby::drawRandom();
    const std::uint32_t second = lobby::drawRandom();
    font.setScale(0.4f, 0.4f);
    font.setColour(0xff000000u | (220u + second % 30u) << 16 | (120u + first % 40u) << 8 | 20u);
    font.draw(635, 63, "New version available");
    if (!settings_.site.empty())
        font.draw(650, 86, settings_.site);
}

bool cSceneLobby::frame()
{
    Graphics& g = graphics();
    g.pushTransform();
    // Everything up to popTransform slides with the scene; the music banner and the connecting
    // text stay in place.
    g.translate(0, slideOffset);
    // Both pictures upside down: their top edges lie below their bottoms.
    g.drawStretched(7, {-80, 798, 1164, -265});
    g.drawStretched(33, {-16, 777, 1038, 30});
    g.draw(23, 26, 40);
    g.draw(32, 55, 45);
    {
        std::lock_guard lock(shared_.listMutex);
        // Queued changes are applied on every frame, even during the slide, so the list is current
        // when it first shows; the GUI itself is drawn only while the scene stands still.
        applyListUpdates();
        if (!slidingIn && !closing) {
            drawHeaders();
            gui_->draw();
        }
    }
    // Events the GUI reported during draw are acted on now, after it has returned.
    takeGuiEvents();
    GameFont& font = g.font(textFont);
    drawButtons(font);
    drawNotice(font);
    font.setScale(1.0f, 1.0f);
    g.popTransform();
    game_.drawMusicBanner();

    const std::uint64_t now = base::nowMs();
    animate(now);
    if (closing && !chosenAddress.empty()) {
        font.setScale(1.0f, 1.0f);
        font.setColour(lobbycolour::connecting);
        const char* text = "connecting to server...";
        font.draw(512 - font.width(text) / 2, 200, text);
    }
    lastFrameTime = now;
    // Handed over once the closing slide has carried the scene a full screen height up.
    if (closing && slideOffset <= -screenHeight) {
        handOver();
        return true;
    }
    // Tested every frame; the nickname is read at the moment chat starts.
    if (workers_->startChatIfReady(login_.nickField.text, settings_.site))
        base::logText("Starting lobby chat...\n");
    return true;
}

void cSceneLobby::animate(std::uint64_t now)
{
    // A clock that steps backwards counts as no time passing.
    const float elapsed = now >= lastFrameTime ? static_cast<float>(now - lastFrameTime) : 0.0f;
    // A long frame moves the slide as a 50 ms one would: it still ends.
    const float dt = std::min(elapsed, maxSlideStepMs);
    if (slidingIn) {
        // The first step of a slide-in is a fixed 1 ms, whatever time has passed since the last
        // frame: the offset gains 3 and the speed drops to about 2.99.
        const float step = slideOffset == -screenHeight ? 1.0f : dt;
        slideOffset += step * slideSpeed;
        slideSpeed *= 1.0f - step * slideDecay;
        // Ends at the resting place or when the speed has run out; input is turned on only when
        // the lobby is not already closing.
        if (slideOffset >= 0 || slideSpeed <= 0) {
            slidingIn = false;
            slideOffset = 0;
            if (!closing)
                gui_->enableInput();
        }
    }
    // Closing takes over from a slide-in, reversing from wherever the scene is.
    if (closing) {
        slidingIn = false;
        slideOffset -= dt * slideSpeed;
        slideSpeed *= 1.0f - dt * slideDecay;
        if (slideSpeed <= 0)
            slideOffset = -screenHeight;
    }
    if (doubleClickTimer > 0)
        doubleClickTimer = static_cast<std::int32_t>(std::max(0.0f, static_cast<float>(doubleClickTimer) - elapsed));
}

void cSceneLobby::handOver()
{
    // Cleared first so that no later frame of this scene hands over again.
    closing = false;
    disconnectInput();
    sceneManager.setCurrent(sceneid::login);
    sceneManager.setBackground(sceneid::none);
    if (!chosenAddress.empty()) {
        // The chosen server goes into the login scene's field, and the login scene takes over
        // input before it connects.
        login_.serverField.text = chosenAddress;
        login_.connectInput();
        login_.connectToServer(false);
    }
}
