#include "client/scene_interim.h"

#include <ClanLib/display.h>

#include <algorithm>

#include "client/client_network.h"
#include "client/game_data.h"
#include "client/globals.h"
#include "client/graphics.h"
#include "client/keys.h"
#include "client/scene_login.h"
#include "server/server.h"

namespace {

constexpr int backgroundTexture = 4;
constexpr int textFont = 2;
constexpr Argb textColour = 0xfff09028;

} // namespace

cSceneInterim::cSceneInterim(const cSceneLogin& login, const GameData& game, cServer& embedded)
    : login_(login), game_(game), embedded_(embedded)
{
}

cSceneInterim::~cSceneInterim() { unload(); }

bool cSceneInterim::deinit()
{
    slots_.reset();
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

std::string cSceneInterim::line() const
{
    if (login_.tutorialPlaying || demo.playing())
        return "Replay";
    if (game_.spectatorClient)
        return "Watching";
    const auto players = std::count_if(game_.players.begin(), game_.players.end(),
                                       [](const cPlayer& p) { return !p.name.empty(); });
    return "Logged in as " + login_.nickField.text + ", id " + std::to_string(game_.myId) + ", " +
           std::to_string(players) + " players";
}

bool cSceneInterim::frame()
{
    if (embedded_.running)
        embedded_.update();
    Graphics& g = graphics();
    g.draw(backgroundTexture, 0, 0);
    GameFont& font = g.font(textFont);
    font.setScale(1.0f, 1.0f);
    font.setColour(textColour);
    font.draw(40, 360, line());
    return true;
}

void cSceneInterim::onKeyDown(const InputEvent& event)
{
    if (keys::fromEventId(event.id) == keys::Key::Esc)
        leave();
}

void cSceneInterim::leave()
{
    ClientNetwork& network = *theApp.network;
    if (network.server.connected())
        network.server.disconnect("No reason given");
    network.server = {};
    embedded_.stop();
    demo.leaveGame();
    disconnectInput();
    sceneManager.setCurrent(sceneid::login);
    sceneManager.setBackground(sceneid::none);
}
