/*
 * Runs the game view's per-frame logic. init subscribes the scene's handlers, and the power-up
 * object's, to their network packet kinds, places the team panels, resets the display and chat
 * state, and preloads textures and sounds. update measures the time since the last frame, capped
 * at 1000 ms, ages the message log and the pending purchase, runs the embedded server, and
 * advances ball and paddles in 5 ms steps. It then sends the steering gathered from pointer polls
 * and held keys. leaveGame stops playback, the connection, the embedded server and any other
 * current scene, then returns to login.
 */
#include "client/game/scene_main.h"


#include <algorithm>
#include <cmath>

#include "base/clock.h"
#include "base/log.h"
#include "client/app/input/keys.h"
#include "client/app/input/pointer.h"
#include "client/client_network.h"
#include "client/game/game_link.h"
#include "client/game_data.h"
#include "client/globals.h"
#include "client/login/scene_login.h"
#include "client/replays/demo.h"
#include "protocol/geometry.h"
#include "protocol/message_records.h"
#include "server/server.h"

namespace {

// The pointer is put back here after each poll, so the next offset is measured from this point.
constexpr int centreX = 512;
constexpr int centreY = 384;
constexpr std::int64_t longestUpdate = 1000; // ms; a longer stall is not made up
// Steering goes out only when more than 100 ms have passed since the last send, so sends are at
// least 101 ms apart.
constexpr std::uint64_t steerInterval = 100;
// How long in ms the oldest log line stays before popMessage drops it and restarts the timer for
// the next one.
constexpr int messageLifetime = 4000;
// addMessage drops the oldest lines first, so the log never holds more than three.
constexpr std::size_t visibleMessages = 3;
constexpr int frameRateFont = 2;

// init loads these textures every time; it loads the sounds only when a window exists.
const int preloadedTextures[] = {2, 10, 11, 12, 13, 3, 1};
const int preloadedSounds[] = {19, 21, 2, 9, 17, 10, 3, 11, 1, 5};

} // namespace

int pointerSteering(int mouseMode, float ownAngle, int dx, int dy)
{
    switch (mouseMode) {
    case 0:
        return dx;
    case 1:
        return -dx;
    case 2: {
        if (!std::isfinite(ownAngle))
            return 0;
        // By the angle folded into a turn, except on the seam: 360 itself,
        // and a negative angle too close to 0 for 360 to change when added
        // to it, count as 360, where only the vertical offset steers (at 0
        // the horizontal one steers too).
        const double folded = foldAngle(static_cast<double>(ownAngle));
        const bool onTheSeam = ownAngle == 360 || (folded == 0 && ownAngle < 0 && ownAngle > -360);
        const double a = onTheSeam ? 360.0 : folded;
        int delta = 0;
        // For example, at 45 degrees the result is dx - dy and at 135 it is dx + dy. On 90 and 270
        // dy is dropped, and on 180 and 360 dx is dropped.
        if (a > 90 && a < 270)
            delta += dy;
        if (a < 90 || a > 270)
            delta -= dy;
        if (a > 180 && a < 360)
            delta -= dx;
        if (a < 180 || a > 360)
            delta += dx;
        return delta;
    }
    default:
        return 0;
    }
}

// Registers itself with the power-ups and the replay source so they can call back into this view.
// The reference members bind to fields of GameData, so settings changed here are seen there.
cSceneMain::cSceneMain(GameData& g, cClientDemo& d, cServer& e, ClientReplaySource* source)
    : game(g), demo(d), embedded(e), showNames(g.showNames), demoMode(g.demoMode), chatInput(g.chatInput),
      replaySource_(source)
{
    game.powerUps.scene = this;
    if (replaySource_)
        replaySource_->view = this;
}

// Back-pointers are cleared only while they still name this view, so a newer view that took them
// over keeps them.
cSceneMain::~cSceneMain()
{
    deinit();
    unload();
    if (game.powerUps.scene == this)
        game.powerUps.scene = nullptr;
    if (replaySource_ && replaySource_->view == this)
        replaySource_->view = nullptr;
}

std::array<std::int16_t, 4> cSceneMain::gamesWon() const
{
    // The panels hold what Scores carried, read as unsigned 16 bits.
    std::array<std::int16_t, 4> won{};
    for (std::size_t i = 0; i < won.size(); ++i)
        won[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(teamPanels[i].gamesWon));
    return won;
}

bool cSceneMain::replayPlaying() const { return demo.playing(); }

void cSceneMain::send(msg::Kind kind, const net::Bytes& payload) { sendToServer(kind, payload); }

bool cSceneMain::init()
{
    // Replaced, not added to: a second init subscribes once.
    netSlots = std::make_unique<CL_SlotContainer>();
    // Without a network no packets are subscribed, but the rest of init still runs.
    if (theApp.network) {
        ClientNetwork& n = *theApp.network;
        using K = msg::Kind;
        using Handler = void (cSceneMain::*)(const net::Bytes&, const net::ConnectionHandle&);
        const std::pair<K, Handler> channels[] = {
            {K::Ball, &cSceneMain::onReciveBall},
            {K::PlayerPos, &cSceneMain::onRecivePlayerPos},
            {K::NewPlayer, &cSceneMain::onReciveNewPlayer},
            {K::PlayerJoin, &cSceneMain::onRecivePlayerJoin},
            {K::Jump, &cSceneMain::onReciveJump},
            {K::PlayerState, &cSceneMain::onRecivePlayerState},
            {K::SCChangeTeam, &cSceneMain::onReciveSCChangeTeam},
            {K::SRChangeTeam, &cSceneMain::onReciveSRChangeTeam},
            {K::PlayerDead, &cSceneMain::onRecivePlayerDead},
            {K::PlayerQuit, &cSceneMain::onRecivePlayerQuit},
            {K::PlayerStun, &cSceneMain::onRecivePlayerStun},
            {K::BallHit, &cSceneMain::onReciveBallHit},
            {K::Lostball, &cSceneMain::onReciveLostball},
            {K::BounceDamage, &cSceneMain::onReciveBounceDamage},
            {K::GameOver, &cSceneMain::onReciveGameOver},
            {K::AdminPlayer, &cSceneMain::onReciveAdminPlayer},
            {K::NewRound, &cSceneMain::onReciveNewRound},
            {K::Ping, &cSceneMain::onRecivePing},
            {K::Shutdown, &cSceneMain::onReciveShutdown},
            {K::SCChangeTeamBeforeDead, &cSceneMain::onReciveSCChangeTeamBeforeDead},
            {K::Scores, &cSceneMain::onReciveScores},
            {K::Chat, &cSceneMain::onReciveChat},
        };
        for (const auto& [kind, handler] : channels)
            netSlots->connect(n.sigPacket(kind), this, handler);
        using PowerUpHandler = void (cPowerUps::*)(const net::Bytes&, const net::ConnectionHandle&);
        // These kinds are delivered to game.powerUps rather than to the scene.
        const std::pair<K, PowerUpHandler> powerUpChannels[] = {
            {K::PowerUpBought, &cPowerUps::onRecivePowerUpBought},
            {K::PowerUpUsed, &cPowerUps::onRecivePowerUpUsed},
            {K::Flashbang, &cPowerUps::onReciveFlashbang},
            {K::Teleport, &cPowerUps::onReciveTeleport},
            {K::Mine, &cPowerUps::onReciveMine},
            {K::MineExplosion, &cPowerUps::onReciveMineExplosion},
        };
        for (const auto& [kind, handler] : powerUpChannels)
            netSlots->connect(n.sigPacket(kind), &game.powerUps, handler);
        netSlots->connect(n.sigDisconnected(), this, &cSceneMain::onDisconnected);
    }

    // Centring first makes the first poll's offset zero, so a stale pointer position does not
    // steer.
    pointer().setPosition(centreX, centreY);
    steerAccumulator = 0;

    teamPanels[0].init(1, {0, 0});
    teamPanels[1].init(2, {884, 0});
    teamPanels[2].init(3, {0, 568});
    teamPanels[3].init(4, {884, 568});

    bestPlayerId = -1;
    winnerTeam = -1;
    teamChangeResult = 0;
    gameOverScale = 1.0f;
    statusBlinkTime = 0;
    statusBlinkOn = false;
    // Reset so the first update measures zero elapsed time.
    lastUpdateTime.reset();

    frameRateCounter = FrameRateCounter();

    chatInput.clear();
    cursorBlinkTime = 0;
    cursorBlinkOn = false;
    messages.clear();
    chatHistory.clear();
    mouseReleased = false;
    announcerQueue.clear();
    purchaseAnswerDue.reset();
    refusalShown = false;

    Graphics& g = graphics();
    for (int id : preloadedTextures)
        g.load(id);
    if (theApp.window)
        for (int id : preloadedSounds)
            soundManager.load(id);
    return true;
}

bool cSceneMain::deinit()
{
    // Destroying the ClanLib slot container ends every packet subscription made by init.
    netSlots.reset();
    initialised = false;
    return true;
}

void cSceneMain::update()
{
    // Asks once for the ball and the scores, then clears the flag.
    if (game.requestStateOnce) {
        send(msg::Kind::RequestBall, msg::encode(msg::RequestBall{}));
        send(msg::Kind::RequestScores, msg::encode(msg::RequestScores{}));
        game.requestStateOnce = false;
    }
    demo.update();

    const std::uint64_t now = base::nowMs();
    if (!lastUpdateTime)
        lastUpdateTime = now;
    // The subtraction is unsigned, so a clock that goes backward gives a negative value, which the
    // clamp turns into 0; a 3000 ms stall is cut to 1000.
    std::int64_t elapsed = static_cast<std::int64_t>(now - *lastUpdateTime);
    elapsed = std::clamp<std::int64_t>(elapsed, 0, longestUpdate);
    lastUpdateTime = now;

    // A negative timer means idle. popMessage leaves it negative once the log is empty, until
    // addMessage restarts it.
    if (messageTimer >= 0) {
        messageTimer -= static_cast<std::int32_t>(elapsed);
        if (messageTimer < 0)
            popMessage();
    }
    checkPurchaseAnswer(now);
    // Counts down in ms, and once at or below zero it is pinned at -1.
    if (serveCountdown > 0)
        serveCountdown -= static_cast<float>(elapsed);
    else
        serveCountdown = -1.0f;

    if (embedded.running)
        embedded.update();

    // Splits the time into fixed 5 ms steps plus a remainder. For example, 12 ms runs 0.005,
    // 0.005, then 0.002.
    while (elapsed > 0) {
        double dt;
        if (elapsed >= 5) {
            dt = static_cast<double>(0.005f);
            elapsed -= 5;
        } else {
            dt = static_cast<double>(elapsed) * 0.001;
            elapsed = 0;
        }
        if (demo.playing())
            dt = demo.paused ? 0.0 : dt * demo.speed;
        step(dt);
    }

    // Runs after the steps, so key steering gathered this frame is included.
    sendSteering(now);

    sparkParticles.update(demo);
    ringParticles.update(demo);
    lightningParticles.update(demo);
    game.powerUps.update();
}

void cSceneMain::step(double dt)
{
    game.ball.update(dt, demo, game);
    for (cPlayer& p : game.players) {
        // Players on team 0 are not in play and neither move nor jump here.
        if (p.team == 0)
            continue;
        if (p.speed != 0) {
            // The angle moves by speed times dt times 10; while jumping no friction applies and
            // the jump timer grows.
            p.angle = static_cast<float>(p.angle + p.speed * dt * 10);
            if (p.jumping) {
                p.jumpTime = static_cast<float>(p.jumpTime + dt * 1000);
            } else {
                const double b = p.brake ? 40 : 0;
                // Friction is 5 per second, or 45 while braking. A speed within one step's loss
                // snaps to 0 instead of flipping sign. For example, speed 10 braking for 5 ms
                // becomes 9.775.
                if (-5 * dt < p.speed && p.speed < 5 * dt)
                    p.speed = 0;
                else if (p.speed > 0)
                    p.speed = static_cast<float>(p.speed - (b + 5) * dt);
                else
                    p.speed = static_cast<float>(p.speed + (b + 5) * dt);
            }
        }
        // A stationary jumping paddle still ages its jump; a moving one was aged above.
        if (p.speed == 0 && p.jumping)
            p.jumpTime = static_cast<float>(p.jumpTime + dt * 1000);
    }
    // Whole steps give exactly 10 a step in single precision.
    const float k = game.mouseMode == 1 ? 4.0f : -4.0f;
    // Mode 1 reverses the key direction. Holding both keys adds and then takes away the same step,
    // which cancels out.
    const float keyStep = k * static_cast<float>(dt) * 500.0f;
    if (steerLeftHeld)
        steerAccumulator = static_cast<std::int32_t>(std::trunc(static_cast<float>(steerAccumulator) + keyStep));
    if (steerRightHeld)
        steerAccumulator = static_cast<std::int32_t>(std::trunc(static_cast<float>(steerAccumulator) - keyStep));
}

void cSceneMain::sendSteering(std::uint64_t now)
{
    if (now <= lastSteerSendTime + steerInterval || steerAccumulator == 0)
        return;
    // The value is -1.5 × accumulator × (2 × sensitivity + 0.1) / 55. For example, an accumulator
    // of 10 at sensitivity 5 sends about -2.75.
    const float value =
        static_cast<float>(steerAccumulator * -1.5 / (55.0 / (static_cast<double>(game.sensitivity) * 2 + 0.1)));
    send(msg::Kind::AddSpeed, msg::encode(msg::AddSpeed{value}));
    // The accumulator is cleared only after a send, so smaller moves keep adding up between sends.
    steerAccumulator = 0;
    lastSteerSendTime = now;
}

void cSceneMain::pollPointer()
{
    Pointer& p = pointer();
    // Marks the focus loss so that the first poll after the focus returns only re-centres.
    if (!p.hasFocus()) {
        focusLost = true;
        return;
    }
    // While the pointer is released for chat it moves freely and does not steer.
    if (mouseReleased) {
        focusLost = false; // "/" re-centres when it takes the pointer back
        return;
    }
    if (sceneManager.getCurrent() != this)
        return;
    if (focusLost) {
        focusLost = false;
        p.setPosition(centreX, centreY);
        return;
    }
    const int dx = p.x() - centreX, dy = p.y() - centreY;
    if (dx == 0 && dy == 0)
        return;
    // The own paddle's angle is read from the slot of myId taken modulo playerSlotCount.
    steerAccumulator += pointerSteering(game.mouseMode, game.players[game.myId % playerSlotCount].angle, dx, dy);
    p.setPosition(centreX, centreY);
}

void cSceneMain::pollBrake()
{
    // Mouse button 0 or the Down key brakes. A Brake message goes out only when the pressed state
    // changes.
    const bool pressed = pointer().buttonHeld(0) || keys::isHeld(keys::Key::Down);
    if (!pressed && brakeSent) {
        send(msg::Kind::Brake, msg::encode(msg::Brake{0}));
        brakeSent = false;
    } else if (pressed && !brakeSent) {
        send(msg::Kind::Brake, msg::encode(msg::Brake{1}));
        brakeSent = true;
    }
}

void cSceneMain::announce(int sound)
{
    if (announcerQueue.size() < announcerQueueLimit)
        announcerQueue.push_back(sound);
}

void cSceneMain::playAnnouncer()
{
    // Plays one queued sound at a time and waits while the current one plays. announcerStarted
    // skips the check before any sound has been started.
    if (announcerQueue.empty() || (announcerStarted && announcerSession.isPlaying()))
        return;
    const int id = announcerQueue.front();
    base::logf("Playing Queue Sound: %d\n", id);
    announcerSession = sounds().play(id);
    announcerLastSound = id;
    announcerQueue.erase(announcerQueue.begin());
    announcerStarted = true;
    base::logf("This Queue Sound Length: %d\n", announcerSession.getLength());
}

void cSceneMain::leaveGame(bool toReplayBrowser)
{
    // Playback and recording stop first; then every team is set to 0, so step no longer moves any
    // paddle, and motion sounds are silenced.
    demo.stopRecording(false);
    demo.stopPlayback();
    game.setMusicSpeed(1.0f);
    for (cPlayer& p : game.players) {
        p.team = 0;
        if (p.motionSoundReady)
            p.motionSound.stop();
    }
    game.ball.onFire = false;
    disconnectInput();
    GameLink& link = gameLink();
    if (link.connected())
        link.disconnect("No reason given");
    if (embedded.running)
        embedded.stop();
    steerAccumulator = 0;
    game.spectatorClient = false;
    cScene* current = sceneManager.getCurrent();
    // Another scene that is current, such as one opened over the game, loses its input and is
    // deinitialised before this view is.
    if (current && current != this) {
        current->disconnectInput();
        current->deinit();
    }
    deinit();
    if (toReplayBrowser) {
        // A game started from a file named on the command line forgets that file instead of
        // reopening the replay browser.
        if (!theApp.commandLineFile.empty())
            theApp.commandLineFile.clear();
        else if (loginScene)
            loginScene->reopenReplayBrowser = true;
    }
    sceneManager.setCurrent(sceneid::login);
    sceneManager.setBackground(sceneid::none);
}

void cSceneMain::onDisconnected(const net::ConnectionHandle& connection)
{
    // Disconnects of connections other than the game connection are ignored.
    if (!gameLink().isGameConnection(connection))
        return;
    leaveGame(false);
    if (loginScene)
        loginScene->state = loginstate::disconnected;
}

void cSceneMain::onReciveShutdown(const net::Bytes&, const net::ConnectionHandle&)
{
    base::logText("cSceneMain::onReciveShutdown\n");
    leaveGame(false);
    if (loginScene)
        loginScene->state = loginstate::serverShutDown;
}

void cSceneMain::addMessage(const std::string& text, int kind)
{
    // The timer restarts only when idle or when the log is empty; otherwise the oldest line keeps
    // its remaining time.
    if (messageTimer < 0 || messages.empty())
        messageTimer = messageLifetime;
    while (messages.size() >= visibleMessages)
        messages.erase(messages.begin());
    messages.push_back({kind, text});
    // Announcements, kind 2, appear in the log but are kept out of the chat history.
    if (kind != 2) {
        chatHistory.push_back({kind, text});
        while (chatHistory.size() > chatHistoryLimit)
            chatHistory.pop_front();
    }
}

void cSceneMain::tellOnce(const std::string& text)
{
    if (messages.empty() || messages.back().text != text)
        addMessage(text, 1);
}

void cSceneMain::takeBackMessage(const std::string& text)
{
    const auto same = [&text](const cMessageLine& line) { return line.text == text; };
    // std::next(it).base() is the forward iterator to the same element that the reverse iterator
    // names, so the newest match is erased.
    if (const auto it = std::find_if(messages.rbegin(), messages.rend(), same); it != messages.rend())
        messages.erase(std::next(it).base());
    if (const auto it = std::find_if(chatHistory.rbegin(), chatHistory.rend(), same); it != chatHistory.rend())
        chatHistory.erase(std::next(it).base());
}

void cSceneMain::popMessage()
{
    if (messages.empty())
        return;
    messages.erase(messages.begin());
    // Each removal gives the next oldest line a full lifetime.
    messageTimer = messageLifetime;
}

void drawGameFrameRate()
{
    auto* scene = dynamic_cast<cSceneMain*>(sceneManager.getScene(sceneid::game));
    if (!scene)
        return;
    // Frames are counted even while the rate is hidden, so a correct rate is ready when F8 shows
    // it.
    scene->frameRateCounter.countFrame();
    if (!scene->showFps)
        return;
    GameFont& font = graphics().font(frameRateFont);
    font.setScale(1.0f, 1.0f);
    font.setColour(0xFFFFFFFF);
    // Left of the message log and below team 1's panel: it covers no line.
    font.draw(10, 205, std::to_string(scene->frameRateCounter.fps()));
}
