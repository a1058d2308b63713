/*
 * Runs the start screen's setup and input. init prepares the fields, game settings, textures and
 * configuration. connectInput ties the window's mouse and keyboard and the network's connect,
 * disconnect and Login signals to this scene. The handlers then move focus, start logins, open the
 * options, lobby or replay scenes over this one, or play the tutorial. Leaving for another scene
 * disconnects input first, so only the scene shown gets events. overlayOpen tells the next
 * connectInput that a menu is being closed. Every key and click is first offered to the intro,
 * which can swallow it.
 */
#include "client/login/scene_login.h"

#include <ClanLib/display.h>

#include <cstdio>

#include "base/clock.h"
#include "base/log.h"
#include "base/random.h"
#include "client/app/input/keys.h"
#include "client/audio/sound_sink.h"
#include "client/client_network.h"
#include "client/game_data.h"
#include "client/globals.h"
#include "client/replays/demo.h"
#include "client/replays/replay_start.h"
#include "server/server.h"

namespace {

constexpr int textFont = 2;
constexpr int nickLength = 16;
constexpr int serverLength = -1; // the field's default, 100
constexpr Argb suffixBlack = 0xff000000;

constexpr int hoverSound = 6;
constexpr int clickSound = 7;
constexpr int optionsSound = 15;
// The intro plays one of two sounds, picked by an even or odd random draw.
constexpr int introSounds[] = {63, 62}; // by the parity of a random draw

const char* const tutorialPath = "replays/Floeclash Tutorial.fcd";

} // namespace

cSceneLogin::cSceneLogin(GameData& game, cServer& embedded, cClientDemo& demo)
    : toggleFullscreen([] { return theApp.toggleFullscreen(); }), game_(game), embedded_(embedded), demo_(demo),
      spectatorPassword_(defaultSpectatorPassword)
{
}

cSceneLogin::~cSceneLogin() { unload(); }

bool cSceneLogin::init()
{
    // Each field is paired with a wider row rectangle, and clicks anywhere on the row also focus
    // the field.
    nickField = cInputField({515, 406, 1000, 490}, textFont, nickLength, false, "", suffixBlack);
    nickField.text = "Player";
    serverField = cInputField({515, 491, 1000, 564}, textFont, serverLength, false, "", suffixBlack);
    passwordField = cInputField({60, 184, 530, 252}, textFont, static_cast<int>(maxPasswordLength), true, "",
                                suffixBlack);

    game_.musicMode = 0;
    game_.mouseMode = 0;
    game_.sensitivity = 0.9f;
    game_.demoMode = 0;
    game_.showNames = false;
    game_.customMusic.clear();

    Graphics& g = graphics();
    // These two textures are loaded and shown faintly before the rest, so the intro has a picture
    // on screen while the other textures load.
    g.load(28);
    g.load(29);
    if (introEnabled) {
        const SurfaceLook faint{1.0f, 1.0f, 1.0f, 30.0f / 255.0f};
        g.draw(28, 24, 448, faint);
        g.draw(29, 660, 58, faint);
        g.flip();
    }
    for (int texture : {7, 33, 4, 45, 27, 29})
        g.load(texture);

    loadConfig();
    if (theApp.fullscreen)
        theApp.applyFullscreen();

    // The intro's timing starts unset, so frames can fix its start and end on the first pass.
    overlayOpen = false;
    introEndSet = introStartSet = false;
    introSkipped = false;
    introEndedBySelf = false;
    if (introEnabled)
        sounds().play(introSounds[base::random() % 2]);
    game_.bannerState = 0;
    return true;
}

bool cSceneLogin::deinit()
{
    slots_.reset();
    return true;
}

bool cSceneLogin::connectInput()
{
    // A second call connects nothing, which keeps the slots from being connected twice and each
    // event from being handled twice.
    if (inputConnected)
        return false;
    if (!slots_)
        slots_ = std::make_unique<CL_SlotContainer>();
    // Mouse and keyboard are wired only when a window exists. The network signals are connected in
    // any case.
    if (theApp.window) {
        CL_InputContext* ic = theApp.window->get_ic();
        slots_->connect(ic->get_mouse().sig_key_up(), this, &cSceneLogin::mouseUpSlot);
        slots_->connect(ic->get_mouse().sig_pointer_move(), this, &cSceneLogin::mouseMoveSlot);
        slots_->connect(ic->get_keyboard().sig_key_down(), this, &cSceneLogin::keyDownSlot);
    }
    ClientNetwork& network = *theApp.network;
    slots_->connect(network.sigConnected(), this, &cSceneLogin::onConnected);
    slots_->connect(network.sigDisconnected(), this, &cSceneLogin::onDisconnected);
    slots_->connect(network.sigPacket(msg::Kind::Login), this, &cSceneLogin::onReciveLogin);

    focus = nullptr;
    hoverConnect = hoverStartGame = hoverOptions = hoverExit = hoverLobby = hoverReplays = hoverTutorial = false;
    // Returning from a menu saves the settings it may have changed and keeps the floating picture
    // where it was. A fresh entry restarts the picture from its starting place.
    if (overlayOpen) {
        overlayOpen = false;
        saveConfig();
    } else {
        floatX = 730.0;
        floatY = 55.0;
        floatVX = -0.1;
        floatVY = 0.001;
        floatLift = 0;
        floatAngle = 17.0f;
        floatStart = base::nowMs();
    }
    inputConnected = true;
    return true;
}

void cSceneLogin::keyDownSlot(const CL_InputEvent& event) { onKeyDown(inputEventOf(event)); }
void cSceneLogin::mouseUpSlot(const CL_InputEvent& event) { onMouseUp(inputEventOf(event)); }
void cSceneLogin::mouseMoveSlot(const CL_InputEvent& event) { onMouseMove(inputEventOf(event)); }

bool cSceneLogin::inputEndsIntro()
{
    if (introEnabled) {
        cutIntro();
        return true;
    }
    // With the intro over, input is swallowed only for 500 ms after it ended on its own. For
    // example, if the intro ended at 10000 ms, a click at 10300 ms is swallowed and one at 10600
    // ms is handled.
    return introEndedBySelf && base::nowMs() - introEndedAt < introGraceMs;
}

void cSceneLogin::cutIntro()
{
    // A cut never makes the fade that already runs longer.
    const std::uint64_t end = base::nowMs() + 200;
    // For example, if the fade already ends at now+150, the cut's now+200 is later and the old end
    // stays. If it ends at now+1000, the cut moves it to now+200.
    if (!introEndSet || static_cast<std::int64_t>(end - introEnd) < 0)
        introEnd = end;
    introSkipped = true;
    introEndSet = true;
}

void cSceneLogin::onKeyDown(const InputEvent& event)
{
    if (inputEndsIntro())
        return;
    // Any key clears the full-screen failure message.
    noFullscreenInState = -1;
    const std::optional<keys::Key> key = keys::fromEventId(event.id);
    const bool busy = state == loginstate::connecting;
    if (key == keys::Key::Esc) {
        // Esc cancels a login that waits (for the connection, the reply or
        // the password); otherwise it quits.
        if (busy || state == loginstate::passwordRequired) {
            endAttempt();
            state = loginstate::idle;
        } else {
            quit();
        }
        return;
    }
    if (key == keys::Key::Enter) {
        if (keys::altHeld()) {
            // A failed toggle records the current state, so the message shows only while the state
            // stays the same.
            if (!toggleFullscreen())
                noFullscreenInState = state;
        } else if (!busy)
            connectToServer(false);
        return;
    }
    if (key == keys::Key::F2 || key == keys::Key::F3 || key == keys::Key::F4) {
        if (busy)
            return;
        if (key == keys::Key::F2 && openOverlay(sceneid::options))
            hoverOptions = false;
        if (key == keys::Key::F3 && openOverlay(sceneid::lobby))
            hoverLobby = false;
        if (key == keys::Key::F4 && openOverlay(sceneid::replays))
            hoverReplays = false;
        return;
    }
    // Tab moves focus from the nickname to the server field, and from any other field to the
    // nickname.
    if (!busy && focus && focus->handleKey(event))
        focus = focus == &nickField ? &serverField : &nickField;
}

void cSceneLogin::onMouseUp(const InputEvent& event)
{
    if (inputEndsIntro())
        return;
    noFullscreenInState = -1;
    if (state == loginstate::passwordRequired) {
        // While the password prompt is open, a click inside the dialog is left to it, and a click
        // outside cancels the login.
        if (passwordDialog.contains(event.x, event.y))
            return;
        endAttempt();
        state = loginstate::idle;
        return;
    }
    // Only events with id 0 act on the screen.
    if (event.id != 0)
        return;
    const bool busy = state == loginstate::connecting;
    const int x = event.x;
    const int y = event.y;
    if (nickField.rect.contains(x, y) || nickRow.contains(x, y)) {
        sounds().play(hoverSound);
        focus = &nickField;
    } else if (serverField.rect.contains(x, y) || serverRow.contains(x, y)) {
        sounds().play(hoverSound);
        focus = &serverField;
    } else if (!busy && connectButton.contains(x, y)) {
        sounds().play(clickSound);
        focus = nullptr;
        connectToServer(false);
    } else if (!busy && startButton.contains(x, y)) {
        focus = nullptr;
        sounds().play(clickSound);
        connectToServer(true);
    } else if (!busy && optionsButton.contains(x, y)) {
        focus = nullptr;
        sounds().play(clickSound);
        sounds().play(optionsSound);
        if (openOverlay(sceneid::options))
            hoverOptions = false;
    } else if (!busy && replaysButton.contains(x, y)) {
        focus = nullptr;
        sounds().play(clickSound);
        if (openOverlay(sceneid::replays))
            hoverReplays = false;
    } else if (tutorialButton.contains(x, y)) {
        startTutorial();
    } else if (!busy && lobbyArea.contains(x, y)) {
        focus = nullptr;
        // The lobby needs a nickname first, and otherwise only shows the noNickname status.
        if (nickField.text.empty()) {
            state = loginstate::noNickname;
        } else {
            sounds().play(clickSound);
            if (openOverlay(sceneid::lobby))
                hoverLobby = false;
        }
    } else if (exitButton.contains(x, y)) {
        sounds().play(clickSound);
        quit();
    } else {
        focus = nullptr;
    }
}

void cSceneLogin::onMouseMove(const InputEvent& event)
{
    struct Button {
        const Rect& area;
        bool& hovered;
    };
    const Button buttons[] = {{connectButton, hoverConnect}, {startButton, hoverStartGame},
                              {optionsButton, hoverOptions}, {exitButton, hoverExit},
                              {lobbyArea, hoverLobby},       {replaysButton, hoverReplays},
                              {tutorialButton, hoverTutorial}};
    const Button* hit = nullptr;
    // Only the first rectangle containing the pointer counts, in the order of the list.
    for (const Button& b : buttons) {
        if (b.area.contains(event.x, event.y)) {
            hit = &b;
            break;
        }
    }
    if (!hit) {
        for (const Button& b : buttons)
            b.hovered = false;
        nothingHovered = true;
        return;
    }
    // The hover sound plays only when the pointer enters a button. While connecting, only Exit
    // sounds, because the other buttons do nothing then.
    const bool entered = !hit->hovered;
    for (const Button& b : buttons)
        b.hovered = &b == hit;
    if (entered) {
        nothingHovered = false;
        if (state != loginstate::connecting || &hit->area == &exitButton)
            sounds().play(hoverSound);
    }
}

bool cSceneLogin::openOverlay(int sceneId)
{
    if (!sceneManager.getScene(sceneId)) {
        base::logText("Scene not loaded\n");
        return false;
    }
    // A menu leaves the password prompt as a click outside it does: the
    // prompt's answer belongs to the server that asked.
    if (state == loginstate::passwordRequired) {
        endAttempt();
        state = loginstate::idle;
    }
    // This scene stays drawn behind the menu. With its input disconnected, only the menu gets
    // events until the next connectInput.
    sceneManager.setBackground(sceneid::login);
    disconnectInput();
    sceneManager.setCurrent(sceneId);
    overlayOpen = true;
    return true;
}

void cSceneLogin::quit()
{
    // Settings are saved before unloading, which may drop what they are read from.
    saveConfig();
    unload();
    theApp.quitRequested = true;
}

void cSceneLogin::startTutorial()
{
    // A login still pending would find nobody to hear its answer.
    endAttempt();
    if (state == loginstate::connecting)
        state = loginstate::idle;
    // The file is opened only to check that it exists, so a missing tutorial leaves the scene
    // unchanged apart from its status.
    if (std::FILE* file = std::fopen(tutorialPath, "rb")) {
        std::fclose(file);
    } else {
        state = loginstate::noTutorial;
        return;
    }
    tutorialPlaying = true;
    disconnectInput();
    // The game scene is shown alone, with no background, and replays the file at normal speed from
    // a reset replay state.
    sceneManager.setCurrent(sceneid::game);
    sceneManager.setBackground(sceneid::none);
    enterReplayStartState(game_);
    demo_.speed = 1.0;
    demo_.play(tutorialPath);
    // Clearing the flag makes the next connectInput restart the floating picture instead of saving
    // as if a menu had closed.
    overlayOpen = false;
}

void cSceneLogin::setSpectatorPassword(const std::string& password)
{
    // Longer passwords keep only their first maxPasswordLength characters. Shorter ones stay as
    // they are.
    spectatorPassword_ = password.substr(0, maxPasswordLength);
}

ClientSettings cSceneLogin::settings()
{
    // One bundle serves both loading and saving, so the same fields and settings are read and
    // written.
    return ClientSettings{nickField.text, serverField.text, lobbyMode, theApp.fullscreen, spectatorPassword_, embedded_,
                          game_, &lobbySettings};
}

void cSceneLogin::loadConfig()
{
    try {
        config_.load(settings());
    } catch (const CL_Error& e) {
        base::logf("Cannot read the configuration: %s\n", base::printable(e.message).c_str());
    }
    // Running the stored password through the setter cuts a too-long value from the configuration
    // to the allowed length.
    setSpectatorPassword(spectatorPassword_);
    configLoaded_ = true;
}

void cSceneLogin::saveConfig()
{
    try {
        config_.save(settings());
    } catch (const CL_Error& e) {
        base::logf("Cannot save the configuration: %s\n", base::printable(e.message).c_str());
    }
}
