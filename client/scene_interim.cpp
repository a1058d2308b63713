/*
 * Shows one line of key help over the game view and turns key presses into a team change, a return
 * to the game, or leaving it. init makes the game scene the background, and connectInput routes
 * keyboard events to onKeyDown. close disconnects input, sets the pointer to 512,384, zeroes the
 * game's steering accumulator and makes the game scene current again.
 */
#include "client/scene_interim.h"

#include <ClanLib/display.h>

#include "client/game/game_link.h"
#include "client/game/scene_main.h"
#include "client/globals.h"
#include "client/graphics.h"
#include "client/keys.h"
#include "client/pointer.h"
#include "server/message_records.h"

namespace {

constexpr int textFont = 2;
constexpr Argb textColour = 0xffffffff;

} // namespace

cSceneInterim::cSceneInterim(cSceneMain& game) : game_(game) {}

cSceneInterim::~cSceneInterim() { unload(); }

bool cSceneInterim::init()
{
    sceneManager.setBackground(sceneid::game);
    return true;
}

bool cSceneInterim::deinit()
{
    slots_.reset();
    // The next showing puts the game view behind again.
    initialised = false;
    return true;
}

bool cSceneInterim::connectInput()
{
    slots_ = std::make_unique<CL_SlotContainer>();
    if (theApp.window)
        slots_->connect(theApp.window->get_ic()->get_keyboard().sig_key_down(), this, &cSceneInterim::keyDownSlot);
    return true;
}

void cSceneInterim::keyDownSlot(const CL_InputEvent& event) { onKeyDown(inputEventOf(event)); }

bool cSceneInterim::frame()
{
    GameFont& font = graphics().font(textFont);
    font.setScale(0.5f, 0.5f);
    font.setColour(textColour);
    font.draw(512 - font.width(line) / 2, 45, line);
    return true;
}

void cSceneInterim::onKeyDown(const InputEvent& event)
{
    const std::optional<keys::Key> key = keys::fromEventId(event.id);
    if (!key)
        return;
    switch (*key) {
    case keys::Key::Digit0:
    case keys::Key::Digit1:
    case keys::Key::Digit2:
    case keys::Key::Digit3:
    case keys::Key::Digit4: {
        // The team is the key's distance from Digit0, which needs Digit0..Digit4 to be consecutive
        // in keys::Key: Digit3 gives 3, and Digit0 sends team 0.
        const auto team = static_cast<std::uint8_t>(static_cast<int>(*key) - static_cast<int>(keys::Key::Digit0));
        sendToServer(msg::Kind::ChangeTeam, msg::encode(msg::ChangeTeam{team}));
        close();
        return;
    }
    case keys::Key::Esc:
        close();
        return;
    case keys::Key::Q:
        // Q leaves the game without calling close, so this scene's input stays connected.
        game_.leaveGame(false);
        return;
    default:
        return;
    }
}

void cSceneInterim::close()
{
    disconnectInput();
    // The steering accumulator is zeroed so nothing built up before this scene steers the game on
    // return.
    pointer().setPosition(512, 384);
    game_.steerAccumulator = 0;
    sceneManager.setCurrent(sceneid::game);
}
