// The player's hand on the game view: keys and mouse buttons steer, brake,
// jump, type and send chat, switch the display and drive replay playback.
#include <ClanLib/display.h>

#include <cstdio>

#include "client/app/input/pointer.h"
#include "client/audio/sound_sink.h"
#include "client/game/game_link.h"
#include "client/game/scene_main.h"
#include "client/game_data.h"
#include "client/globals.h"
#include "client/replays/demo.h"
#include "protocol/message_records.h"

namespace {

constexpr int startSound = 7;
constexpr int centreX = 512;
constexpr int centreY = 384;
constexpr double slowest = 0.25;
constexpr double fastest = 10.0;
constexpr float sensitivityStep = 1.0f / 19.0f;

using keys::Key;

// True only for a recognised key equal to `which`; an event id that maps to no key never matches.
bool is(const std::optional<Key>& key, Key which) { return key && *key == which; }

std::string speedMessage(double speed)
{
    char text[64];
    std::snprintf(text, sizeof text, "Setting demospeed to: %f", speed);
    return text;
}

} // namespace

// Connects the five mouse and keyboard signals to this scene, but only when a window exists. It
// also hides the cursor and clears held steering and any queued jump, so nothing carries over from
// before.
bool cSceneMain::connectInput()
{
    // The container is made once and kept; disconnectInput destroys it, which drops every
    // connection made into it.
    if (!inputSlots)
        inputSlots = std::make_unique<CL_SlotContainer>();
    if (theApp.window) {
        CL_InputContext* ic = theApp.window->get_ic();
        inputSlots->connect(ic->get_mouse().sig_key_down(), this, &cSceneMain::mouseDownSlot);
        inputSlots->connect(ic->get_mouse().sig_key_up(), this, &cSceneMain::mouseUpSlot);
        inputSlots->connect(ic->get_mouse().sig_pointer_move(), this, &cSceneMain::mouseMoveSlot);
        inputSlots->connect(ic->get_keyboard().sig_key_down(), this, &cSceneMain::keyDownSlot);
        inputSlots->connect(ic->get_keyboard().sig_key_up(), this, &cSceneMain::keyUpSlot);
    }
    pointer().setCursorVisible(false);
    jumpQueued = false;
    steerRightHeld = false;
    steerLeftHeld = false;
    return true;
}

bool cSceneMain::disconnectInput()
{
    // The cursor is shown again only when input had been connected.
    if (inputSlots) {
        inputSlots.reset();
        pointer().setCursorVisible(true);
    }
    // A key released while the input is away must not keep steering or jumping.
    steerLeftHeld = false;
    steerRightHeld = false;
    jumpQueued = false;
    inputConnected = false;
    return true;
}

// Each slot turns the library event into the scene's own InputEvent and hands it on, so the
// handlers below see only InputEvent.
void cSceneMain::keyDownSlot(const CL_InputEvent& event) { onKeyDown(inputEventOf(event)); }
void cSceneMain::keyUpSlot(const CL_InputEvent& event) { onKeyUp(inputEventOf(event)); }
void cSceneMain::mouseDownSlot(const CL_InputEvent& event) { onMouseDown(inputEventOf(event)); }
void cSceneMain::mouseUpSlot(const CL_InputEvent& event) { onMouseUp(inputEventOf(event)); }
void cSceneMain::mouseMoveSlot(const CL_InputEvent& event) { onMouseMove(inputEventOf(event)); }

// Keys that act in every state come first: leaving, names, music, display toggles, fullscreen,
// pointer release, power-up and recording. During replay playback every other key goes to
// replayKey, and only a connected client reaches gameKey.
void cSceneMain::onKeyDown(const InputEvent& event)
{
    const std::optional<Key> key = keys::fromEventId(event.id);
    const bool connected = gameLink().connected();
    if (is(key, Key::Esc)) {
        // Not connected: leaveGame(true); a spectator leaves with false; a player instead gives up
        // input and goes to the team scene.
        if (!connected) {
            leaveGame(true);
        } else if (game.spectatorClient) {
            leaveGame(false);
        } else {
            disconnectInput();
            sceneManager.setCurrent(sceneid::team);
        }
        return;
    }
    if (is(key, Key::Tab)) {
        // Without Shift this shows names, and keyUp hides them again. With Shift held it flips
        // them and keyUp leaves them as they are, so Shift+Tab latches the list on or off.
        showNames = !(keys::isHeld(Key::Shift) && showNames);
        return;
    }
    if (is(key, Key::KeypadPlus)) {
        // A wrap back to the first track is turned into No Music, so the cycle passes through
        // silence once per round.
        if (game.nextMusic())
            game.customMusic = "No Music";
        game.playMusic();
        return;
    }
    if (key && (*key == Key::F5 || *key == Key::F6 || *key == Key::F7 || *key == Key::F8)) {
        // F5 particles, F6 ball points, F7 HUD, F8 frame rate.
        bool& flag = *key == Key::F5 ? showParticles : *key == Key::F6 ? showBallPoints : *key == Key::F7 ? showHud : showFps;
        flag = !flag;
        return;
    }
    if (is(key, Key::Enter) && keys::altHeld()) {
        theApp.toggleFullscreen();
        return;
    }
    if (is(key, Key::Slash)) {
        mouseReleased = !mouseReleased;
        // Steering takes up from the centre, not from where the free pointer was left.
        if (!mouseReleased)
            pointer().setPosition(centreX, centreY);
        pointer().setCursorVisible(mouseReleased);
        return;
    }
    if (is(key, Key::Ctrl) || is(key, Key::RightCtrl)) {
        usePowerUp();
        return;
    }
    if (is(key, Key::F2)) {
        if (demo.recording())
            demo.stopRecording(true);
        else
            demo.startRecording("");
        return;
    }
    // Checked after F2 so recording can still be toggled while a replay plays; F3 and all game
    // keys are unreachable during playback.
    if (demo.playing()) {
        replayKey(key, event);
        return;
    }
    if (is(key, Key::F3)) {
        // Only the values 0 and 1 are switched; any other demoMode is left as it is, with no
        // message.
        if (demoMode == 1) {
            addMessage("Auto Replay Recording Disabled", 0);
            demoMode = 0;
        } else if (demoMode == 0) {
            addMessage("Auto Replay Recording Enabled", 0);
            addMessage("The next demo will record on next game start or when F2 is pressed", 0);
            demoMode = 1;
        }
        return;
    }
    // A disconnected player gets no steering, braking, jumping or chat from the keyboard.
    if (!connected)
        return;
    gameKey(key, event);
}

void cSceneMain::replayKey(std::optional<Key> key, const InputEvent& event)
{
    if (is(key, Key::PageUp) || is(key, Key::PageDown)) {
        // Playback speed cannot change while a recording is running.
        if (demo.recording())
            return;
        double& speed = demo.speed;
        // Steps are 0.25 below 1 and 0.5 above, both ways: 0.75 goes up to 1.0 and then 1.5; 1.5
        // goes down to 1.0, and 1.25 also to 1.0. Up stops once speed reaches 10, down once it
        // reaches 0.25. The message shows the speed even when it did not move.
        if (is(key, Key::PageUp) && speed < fastest)
            speed += speed < 1 ? 0.25 : 0.5;
        else if (is(key, Key::PageDown) && speed > slowest)
            speed -= speed <= 1.25 ? 0.25 : 0.5;
        addMessage(speedMessage(speed), 1);
        return;
    }
    // In a replay, Enter posts the typed line as a comment rather than as chat.
    if (is(key, Key::Enter) && !chatInput.empty()) {
        postComment();
        return;
    }
    if (is(key, Key::Space)) {
        // Space pauses only while no line is being typed; inside a line it adds a space, never
        // past maxChatLength.
        if (chatInput.empty())
            demo.togglePause();
        else if (chatInput.size() < maxChatLength)
            chatInput += ' ';
        return;
    }
    if (is(key, Key::Backspace) && !chatInput.empty()) {
        chatInput.pop_back();
        return;
    }
    type(event.text);
}

void cSceneMain::gameKey(std::optional<Key> key, const InputEvent& event)
{
    if (is(key, Key::PageUp) || is(key, Key::PageDown)) {
        float& s = game.sensitivity;
        s = is(key, Key::PageUp) ? s + sensitivityStep : s - sensitivityStep;
        if (s > 1)
            s = 1;
        if (s < 0)
            s = 0;
        // Maps 0..1 to 1..20: s=0 gives int(1.1)=1, s=1 gives int(20.1)=20, and one step of 1/19
        // gives int(2.1)=2. The extra 0.1 lets a product such as 0.9999 still reach its level.
        const int n = static_cast<int>(s * 19 + 1.1);
        addMessage("Setting Sensitivity to: " + std::to_string(n) + "/20", 1);
        return;
    }
    if (is(key, Key::Insert)) {
        sounds().play(startSound);
        send(msg::Kind::StartGame, msg::encode(msg::StartGame{}));
        return;
    }
    if (is(key, Key::Left)) {
        steerLeftHeld = true;
        return;
    }
    if (is(key, Key::Right)) {
        steerRightHeld = true;
        return;
    }
    // brakeSent is shared with the left mouse button, so holding both, or key repeat, sends only
    // one press.
    if (is(key, Key::Down) && !brakeSent) {
        send(msg::Kind::Brake, msg::encode(msg::Brake{1}));
        brakeSent = true;
        return;
    }
    if (is(key, Key::Up)) {
        requestJump();
        return;
    }
    if (is(key, Key::Enter) && !chatInput.empty()) {
        sendChat(chatInput);
        chatInput.clear();
        return;
    }
    if (is(key, Key::Space) && !chatInput.empty()) {
        if (chatInput.size() < maxChatLength)
            chatInput += ' ';
        return;
    }
    if (is(key, Key::Backspace) && !chatInput.empty()) {
        chatInput.pop_back();
        return;
    }
    // Alt with a letter sends that letter's macro, upper-cased to match the 'A'..'Z' keys. Without
    // a macro nothing is sent, and the character is not typed either.
    if (!event.text.empty() && keys::altHeld()) {
        char letter = event.text[0];
        if (letter >= 'a' && letter <= 'z')
            letter = static_cast<char>(letter - 'a' + 'A');
        const auto macro = game.chatMacros.find(letter);
        if (macro != game.chatMacros.end())
            sendChat(macro->second);
        return;
    }
    type(event.text);
}

// Releasing a key ends what its press began; only the brake sends a message, and only if the press
// sent one.
void cSceneMain::onKeyUp(const InputEvent& event)
{
    const std::optional<Key> key = keys::fromEventId(event.id);
    if (!key)
        return;
    switch (*key) {
    case Key::Tab:
        if (!keys::isHeld(Key::Shift))
            showNames = false;
        return;
    case Key::Left:
        steerLeftHeld = false;
        return;
    case Key::Right:
        steerRightHeld = false;
        return;
    case Key::Down:
        if (brakeSent)
            send(msg::Kind::Brake, msg::encode(msg::Brake{0}));
        brakeSent = false;
        return;
    case Key::Up:
        // Releasing Up drops a jump that was queued while the paddle was still in the air.
        jumpQueued = false;
        return;
    default:
        return;
    }
}

// Mouse buttons mirror keys: left brakes like Down, right jumps like Up, and middle uses the
// power-up like Ctrl.
void cSceneMain::onMouseDown(const InputEvent& event)
{
    switch (event.id) {
    case CL_MOUSE_LEFT:
        if (!brakeSent) {
            send(msg::Kind::Brake, msg::encode(msg::Brake{1}));
            brakeSent = true;
        }
        return;
    case CL_MOUSE_RIGHT:
        requestJump();
        return;
    case CL_MOUSE_MIDDLE:
        usePowerUp();
        return;
    default:
        return;
    }
}

void cSceneMain::onMouseUp(const InputEvent& event)
{
    // Releasing either the left button or Down ends the shared brake.
    if (event.id == CL_MOUSE_LEFT) {
        if (brakeSent)
            send(msg::Kind::Brake, msg::encode(msg::Brake{0}));
        brakeSent = false;
    } else if (event.id == CL_MOUSE_RIGHT) {
        jumpQueued = false;
    }
}

// The event's own position may predate the last re-centring (the library
// reports a warp only with a later event); the pointer seam's does not.
void cSceneMain::onMouseMove(const InputEvent&) { pollPointer(); }

// While the own paddle is still jumping, a jump is only marked in jumpQueued, which releasing Up
// or the right button clears. Otherwise the request goes to the server at once and the mark is
// cleared. The id is taken modulo 32, so it always indexes a slot.
void cSceneMain::requestJump()
{
    if (game.players[game.myId % playerSlotCount].jumping) {
        jumpQueued = true;
        return;
    }
    send(msg::Kind::RequestJump, msg::encode(msg::RequestJump{}));
    jumpQueued = false;
}
