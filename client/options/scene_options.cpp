/*
 * Runs the options screen: two pages of settings, an OK button, a credits board and a fullscreen
 * switch. connectInput wires the mouse and keyboard to the click and key handlers and starts the
 * main board swinging in. updateBoards moves the board and the credits board each frame, and hands
 * control back to the login scene once the board has fallen away. Clicks change GameData and the
 * embedded server's settings directly. mainPageAlpha and morePageAlpha cross-fade the two pages
 * over half a second after a page switch.
 */
#include "client/options/scene_options.h"

#include <ClanLib/display.h>

#include <cmath>

#include "base/clock.h"
#include "base/random.h"
#include "client/app/input/keys.h"
#include "client/audio/sound_sink.h"
#include "client/game_data.h"
#include "client/globals.h"
#include "server/server.h"

namespace {

constexpr int textFont = 2;
constexpr int barSteps = 19;
constexpr int pageFadeMs = 500;
// Negated, it is also the angle at which the leaving board counts as gone.
constexpr float boardStartAngle = -147.0f; // also how far it falls when it leaves
constexpr float creditsRest = -180.0f;
constexpr float creditsStartAngle = -57.0f;
constexpr float creditsGoneAngle = -327.0f;
constexpr Argb fieldSuffixColour = 0xFF995713;

constexpr int hoverSoundId = 6;
constexpr int clickSound = 7;
constexpr int creditsSound = 15;
constexpr int swingOutSound = 18;
constexpr int creditsCloseSound = 61;
constexpr int creditsVoices[] = {63, 62}; // by the parity of a random draw

// The next of the named values 0..count-1; any other value stays.
int cycle(int value, int count) { return value >= 0 && value < count ? (value + 1) % count : value; }

} // namespace

int barPosition(double fraction)
{
    // Turns a 0..1 setting into a knob position from 0 to 19. The tiny nudge keeps an exact
    // multiple such as 3/19 from truncating down to 2 because of floating-point error. For
    // example, 0.5 gives 9.5, which becomes position 9.
    const double steps = std::trunc(fraction * barSteps + 0.0001);
    if (!(steps > 0)) // NaN too
        return 0;
    return steps >= barSteps ? barSteps : static_cast<int>(steps);
}

cSceneOptions::cSceneOptions(GameData& game, cServer& embedded)
    : toggleFullscreen([] { theApp.toggleFullscreen(); }), game_(game), embedded_(embedded)
{
}

cSceneOptions::~cSceneOptions() { unload(); }

bool cSceneOptions::init()
{
    titleY = 98;
    // The sliders show the stored sensitivity and volume, and their clickable areas are taken from
    // the bar size that each constructor measured.
    speedSlider.emplace(520, 205, textFont, 0.75f, 0, barSteps, barPosition(game_.sensitivity));
    speedArea = {speedSlider->x, speedSlider->y, speedSlider->x + speedSlider->barWidth,
                 speedSlider->y + speedSlider->barHeight};
    volumeSlider.emplace(520, 338, textFont, 0.75f, 0, barSteps, barPosition(sounds().volume()));
    volumeArea = {volumeSlider->x, volumeSlider->y, volumeSlider->x + volumeSlider->barWidth,
                  volumeSlider->y + volumeSlider->barHeight};
    // The field holds what the server keeps of a name.
    nameField = cInputField(nameFieldArea, textFont, static_cast<int>(maxServerNameLength), false, "",
                            fieldSuffixColour);
    nameField.text = embedded_.name;
    nameField.allowSpaces = true;
    focusedField = nullptr;
    return true;
}

bool cSceneOptions::deinit()
{
    slots_.reset();
    return true;
}

bool cSceneOptions::connectInput()
{
    // The slot container is created only once; deinit drops it and all its connections.
    if (!slots_)
        slots_ = std::make_unique<CL_SlotContainer>();
    if (theApp.window) {
        CL_InputContext* ic = theApp.window->get_ic();
        slots_->connect(ic->get_mouse().sig_key_down(), this, &cSceneOptions::mouseDownSlot);
        slots_->connect(ic->get_mouse().sig_pointer_move(), this, &cSceneOptions::mouseMoveSlot);
        slots_->connect(ic->get_keyboard().sig_key_down(), this, &cSceneOptions::keyDownSlot);
    }
    const std::uint64_t now = base::nowMs();
    // Every time the screen opens, the board restarts its swing from -147 degrees, and the page,
    // credits and hover state are reset.
    board.start(boardStartAngle, now);
    morePage = creditsClosing = closing = creditsShown = false;
    hoverPitch = hoverVolume = hoverSpeed = hoverMode = hoverOk = hoverMusic = hoverCredits = hoverFullScreen =
        hoverMore = false;
    hoverPlayers = hoverSpectators = hoverServerMode = hoverName = hoverAutoReplay = hoverPowerUps = false;
    pageSwitchTime = 0;
    inputConnected = true;
    return true;
}

void cSceneOptions::keyDownSlot(const CL_InputEvent& event) { onKeyDown(inputEventOf(event)); }
void cSceneOptions::mouseDownSlot(const CL_InputEvent& event) { onMouseDown(inputEventOf(event)); }
void cSceneOptions::mouseMoveSlot(const CL_InputEvent& event) { onMouseMove(inputEventOf(event)); }

void cSceneOptions::updateBoards(std::uint64_t now)
{
    if (closing) {
        board.swingOut(0.0f, 1.0f, now);
        // The board counts as gone once it has swung past +147 degrees. Only then does the login
        // scene take over.
        if (board.angle >= -boardStartAngle) {
            disconnectInput();
            sceneManager.setCurrent(sceneid::login);
            sceneManager.setBackground(sceneid::none);
        }
    } else {
        board.swingIn(0.0f, now);
    }
    if (!creditsShown)
        return;
    if (creditsClosing) {
        credits.swingOut(creditsRest, -1.0f, now);
        // The credits board closes when it has fallen past -327 degrees, 147 degrees beyond its
        // rest at -180.
        if (credits.angle < creditsGoneAngle)
            creditsClosing = creditsShown = false;
    } else {
        credits.swingIn(creditsRest, now);
    }
}

int cSceneOptions::mainPageAlpha(std::uint64_t now) const
{
    // before is the time in ms until the fade ends. 500 * 0.51 gives 255, so the page that is
    // coming rises from 0 to 255 while the page that is leaving drops from 255 to 0. With no
    // switch, or once it is over, only the current page shows.
    const auto before = static_cast<std::int64_t>(pageSwitchTime - now);
    if (pageSwitchTime == 0 || before <= 0)
        return morePage ? 0 : 255;
    const double leaving = static_cast<double>(before) * 0.51;
    const double coming = static_cast<double>(pageFadeMs - before) * 0.51;
    return static_cast<int>(morePage ? leaving : coming);
}

int cSceneOptions::morePageAlpha(std::uint64_t now) const
{
    const auto before = static_cast<std::int64_t>(pageSwitchTime - now);
    if (pageSwitchTime == 0 || before <= 0)
        return morePage ? 255 : 0;
    const double leaving = static_cast<double>(before) * 0.51;
    const double coming = static_cast<double>(pageFadeMs - before) * 0.51;
    return static_cast<int>(morePage ? coming : leaving);
}

void cSceneOptions::playHoverSound(bool inside, bool& hoverFlag)
{
    if (!inside) {
        hoverFlag = false;
        return;
    }
    // A sound plays on entering an item, unless the last hover sound is still playing. The first
    // hover always plays one.
    if (!hoverSoundStarted || (!hoverFlag && !hoverSound.isPlaying())) {
        hoverSound = sounds().play(hoverSoundId);
        hoverSoundStarted = true;
    }
    hoverFlag = true;
}

void cSceneOptions::onMouseMove(const InputEvent& event)
{
    const struct {
        const Rect& area;
        bool& flag;
    } items[] = {
        {pitchArea, hoverPitch},           {modeArea, hoverMode},
        {volumeArea, hoverVolume},         {speedArea, hoverSpeed},
        {musicArea, hoverMusic},           {playersArea, hoverPlayers},
        {spectatorsArea, hoverSpectators}, {serverModeArea, hoverServerMode},
        {nameFieldArea, hoverName},        {autoReplayArea, hoverAutoReplay},
        {powerUpsArea, hoverPowerUps},     {okArea, hoverOk},
        {creditsArea, hoverCredits},       {fullScreenArea, hoverFullScreen},
        {moreArea, hoverMore},
    };
    for (const auto& item : items)
        playHoverSound(item.area.contains(event.x, event.y), item.flag);
}

void cSceneOptions::clickMainPage(int x, int y)
{
    if (pitchArea.contains(x, y)) {
        sounds().play(clickSound);
        game_.musicMode = cycle(game_.musicMode, 3);
    } else if (modeArea.contains(x, y)) {
        sounds().play(clickSound);
        game_.mouseMode = cycle(game_.mouseMode, 3);
    } else if (volumeArea.contains(x, y)) {
        sounds().play(clickSound);
        volumeSlider->value = volumeSlider->valueAt(x);
        sounds().setVolume(static_cast<float>(volumeSlider->value) / barSteps);
    } else if (speedArea.contains(x, y)) {
        sounds().play(clickSound);
        speedSlider->value = speedSlider->valueAt(x);
        game_.sensitivity = static_cast<float>(speedSlider->value) / barSteps;
    } else if (musicArea.contains(x, y)) {
        sounds().play(clickSound);
        game_.switchToNextTrack();
    }
}

void cSceneOptions::clickMorePage(int x, int y)
{
    cServer& s = embedded_;
    if (playersArea.contains(x, y)) {
        sounds().play(clickSound);
        // Cycles the players from 2 to 32. It then keeps the players plus the spectators at 32 or
        // fewer; for example, 31 players with 2 spectators drops the spectators to 1.
        s.maxPlayers = s.maxPlayers >= 32 ? 2 : static_cast<std::uint8_t>(s.maxPlayers + 1);
        if (s.maxPlayers + s.maxSpecs > 32)
            s.maxSpecs = static_cast<std::uint8_t>(32 - s.maxPlayers);
    } else if (spectatorsArea.contains(x, y)) {
        sounds().play(clickSound);
        // Cycles the spectators from 0 to 30, trimming the players when needed to keep the total
        // at 32.
        s.maxSpecs = s.maxSpecs >= 30 ? 0 : static_cast<std::uint8_t>(s.maxSpecs + 1);
        if (s.maxPlayers + s.maxSpecs > 32)
            s.maxPlayers = static_cast<std::uint8_t>(32 - s.maxSpecs);
    } else if (serverModeArea.contains(x, y)) {
        sounds().play(clickSound);
        // Only modes 0 and 1 toggle; any other value stays as it is.
        if (s.mode == 0 || s.mode == 1)
            s.mode = 1 - s.mode;
    } else if (nameFieldArea.contains(x, y)) {
        sounds().play(clickSound);
        focusedField = &nameField;
    } else if (autoReplayArea.contains(x, y)) {
        sounds().play(clickSound);
        if (game_.demoMode == 0 || game_.demoMode == 1)
            game_.demoMode = 1 - game_.demoMode;
    } else if (powerUpsArea.contains(x, y)) {
        sounds().play(clickSound);
        s.powerUpsEnabled = !s.powerUpsEnabled;
    }
}

void cSceneOptions::clickEitherPage(int x, int y, std::uint64_t now)
{
    if (okArea.contains(x, y)) {
        sounds().play(clickSound);
        closing = true;
    } else if (moreArea.contains(x, y)) {
        sounds().play(clickSound);
        morePage = !morePage;
        pageSwitchTime = now + pageFadeMs;
    } else if (creditsArea.contains(x, y)) {
        sounds().play(clickSound);
        sounds().play(creditsSound);
        creditsShown = true;
        creditsClosing = false;
        credits.start(creditsStartAngle, now);
        sounds().play(creditsVoices[base::random() % 2]);
    } else if (fullScreenArea.contains(x, y)) {
        sounds().play(clickSound);
        toggleFullscreen();
    }
}

void cSceneOptions::onMouseDown(const InputEvent& event)
{
    // While the credits board is shown, any click closes it and does nothing else.
    if (creditsShown) {
        sounds().play(swingOutSound);
        sounds().play(creditsCloseSound);
        creditsClosing = true;
        return;
    }
    // With id 0, the click clears the name field's focus, goes to the current page's items, and
    // then goes to the buttons that both pages share. Id 1 closes the screen.
    if (event.id == 0) {
        focusedField = nullptr;
        if (morePage)
            clickMorePage(event.x, event.y);
        else
            clickMainPage(event.x, event.y);
        clickEitherPage(event.x, event.y, base::nowMs());
    } else if (event.id == 1) {
        closing = true;
    }
    // The swing-out sound plays once, when a click has started a close.
    if (closing || creditsClosing)
        sounds().play(swingOutSound);
}

void cSceneOptions::onKeyDown(const InputEvent& event)
{
    if (creditsShown) {
        sounds().play(swingOutSound);
        sounds().play(creditsCloseSound);
        creditsClosing = true;
        return;
    }
    const std::optional<keys::Key> key = keys::fromEventId(event.id);
    if (key == keys::Key::Esc) {
        closing = true;
    } else if (key == keys::Key::Enter) {
        // Alt+Enter switches fullscreen and keeps the screen open, without the swing-out sound.
        if (keys::altHeld()) {
            toggleFullscreen();
            return;
        }
        closing = true;
    } else if (focusedField == &nameField) {
        // Each key edits the field, and the server's name follows the text at once.
        nameField.handleKey(event); // Tab leads nowhere here
        embedded_.name = nameField.text;
    }
    if (closing || creditsClosing)
        sounds().play(swingOutSound);
}
