// The login screen's drawing: fields, menu, buttons, status line, the
// floating picture, the password dialog and the intro.
#include <cmath>
#include <numbers>

#include "base/clock.h"
#include "base/random.h"
#include "client/audio/sound_sink.h"
#include "client/game_data.h"
#include "client/globals.h"
#include "client/login/scene_login.h"

namespace {

constexpr int textFont = 2;

namespace colour {
constexpr Argb highlight = 0xfff09028;
constexpr Argb normal = 0xffad6117;
constexpr Argb fieldFocused = 0xfff0cd28;
constexpr Argb field = 0xffae9418;
constexpr Argb grey = 0xff616161;
constexpr Argb message = 0xffff390a;
} // namespace colour

namespace texture {
constexpr int background = 4;
constexpr int dialog = 7;
constexpr int lobby = 22;
constexpr int splash = 27;
constexpr int splashLeft = 28;
constexpr int splashRight = 29;
constexpr int dialogPanel = 33;
constexpr int dialogIcon = 41;
constexpr int smallLineTag = 47;
constexpr int floating = 45;
} // namespace texture

constexpr int clickSound = 7;
constexpr int introEndSound = 52;

constexpr std::int64_t introMs = 5000;
constexpr std::int64_t fadeInMs = 1000;
constexpr std::int64_t fadeOutMs = 1000;
constexpr std::int64_t cutFadeMs = 200;

constexpr std::int64_t restMs = 10000;
constexpr std::int64_t liftMs = 2000;

constexpr float dialogTop = 484.0f;

std::int64_t since(std::uint64_t now, std::uint64_t then) { return static_cast<std::int64_t>(now - then); }

} // namespace

std::string loginStatusText(int state, int neededVersion)
{
    switch (state) {
    case loginstate::noNickname:
        return "Chose a nickname first!";
    case loginstate::noServer:
        return "Enter the server name or ip address";
    case loginstate::connectionFailed:
        return "Error connecting to server or lost connection";
    case loginstate::noAnswer:
        return "The server did not answer";
    case loginstate::serverFull:
        return "Server is full!";
    case loginstate::wrongVersion:
        return "Wrong protocol version. Version " + std::to_string(neededVersion) + " needed;";
    case loginstate::startFailed:
        return "Unable to start new server!";
    case loginstate::serverShutDown:
        return "Server Shut down";
    case loginstate::disconnected:
        return "Disconnected from Server";
    case loginstate::noTutorial:
        return "Tutorial Demo file not found!";
    case loginstate::passwordRequired:
        return "Password is required!";
    default:
        return {};
    }
}

namespace {

// Turns the screen about its centre, then shifts it.
void pushShake(Graphics& g, double degrees, double dx, double dy)
{
    g.pushTransform();
    g.translate(512, 384);
    g.rotate(degrees);
    g.translate(-512, -384);
    g.translate(dx, dy);
}

SurfaceLook rgba(int red, int green, int blue, int alpha)
{
    return SurfaceLook{red / 255.0f, green / 255.0f, blue / 255.0f, alpha / 255.0f};
}

} // namespace

bool cSceneLogin::frame()
{
    Graphics& g = graphics();
    const std::uint64_t now = base::nowMs();
    g.draw(texture::background, 0, 0);
    GameFont& font = g.font(textFont);
    font.setScale(1.0f, 1.0f);
    const double dt = lastFrameTimeSet ? std::max<std::int64_t>(since(now, lastFrameTime), 0) * 0.2 : 0.0;
    lastFrameTime = now;
    lastFrameTimeSet = true;
    checkLoginDeadline(now);

    updateFloating(dt, now);
    drawFields(font);
    drawMenu(font);
    drawButtons(font);
    drawStatus(font);
    drawFloating();
    if (state == loginstate::passwordRequired)
        drawPasswordDialog(font, dt);
    if (!overlayOpen)
        game_.drawMusicBanner();
    if (introEnabled)
        drawIntro(now);

    if (tutorialPlaying) {
        tutorialPlaying = false;
        reopenReplayBrowser = false;
    }
    if (reopenReplayBrowser) {
        reopenReplayBrowser = false;
        focus = nullptr;
        sounds().play(clickSound);
        if (openOverlay(sceneid::replays))
            hoverReplays = false;
    }
    return true;
}

void cSceneLogin::drawFields(GameFont& font)
{
    const struct {
        const char* label;
        int x;
        int y;
        cInputField& field;
    } rows[] = {{"Nickname:", 38, 404, nickField}, {"Server:", 138, 490, serverField}};
    for (const auto& row : rows) {
        const bool focused = focus == &row.field;
        font.setColour(focused ? colour::highlight : colour::normal);
        font.draw(row.x, row.y, row.label);
        font.setColour(focused ? colour::fieldFocused : colour::field);
        row.field.draw(focused);
    }
}

void cSceneLogin::drawMenu(GameFont& font)
{
    const bool busy = state == loginstate::connecting;
    const auto menuColour = [&](bool hovered) { return hovered ? colour::highlight : colour::normal; };
    font.setScale(0.5f, 0.5f);
    const struct {
        const char* text;
        const Rect& area;
        bool hovered;
    } items[] = {{"[Options]", optionsButton, hoverOptions},
                 {"[Replays]", replaysButton, hoverReplays},
                 {"[Tutorial]", tutorialButton, hoverTutorial}};
    for (const auto& item : items) {
        font.setColour(busy ? colour::grey : menuColour(item.hovered));
        font.drawIn(item.area, item.text);
    }
    font.setColour(menuColour(hoverExit));
    font.drawIn(exitButton, "[Exit]");
    font.setScale(1.0f, 1.0f);

    SurfaceLook lobbyLook = rgba(255, 205, 205, 155);
    if (busy)
        lobbyLook = rgba(205, 155, 155, 155);
    else if (hoverLobby)
        lobbyLook = rgba(255, 255, 255, 255);
    graphics().draw(texture::lobby, lobbyArea.left, lobbyArea.top, lobbyLook);
}

void cSceneLogin::drawButtons(GameFont& font)
{
    if (state == loginstate::connecting) {
        font.setColour(colour::grey);
        font.drawIn(connectButton, " ............");
        font.drawIn(startButton, "Start Game");
        return;
    }
    const bool retry = state >= loginstate::noNickname && state <= loginstate::wrongVersion;
    font.setColour(hoverConnect ? colour::highlight : colour::normal);
    font.drawIn(connectButton, retry ? "  Retry" : "Connect");
    font.setColour(hoverStartGame ? colour::highlight : colour::normal);
    font.drawIn(startButton, "Start Game");
}

void cSceneLogin::drawStatus(GameFont& font)
{
    const std::string text =
        noFullscreenInState == state ? std::string(noFullscreenText) : loginStatusText(state, neededVersion);
    if (text.empty())
        return;
    font.setScale(0.5f, 0.5f);
    font.setColour(colour::message);
    font.draw(connectButton.right - font.width(text) - 40, connectButton.top - 55, text);
    font.setScale(1.0f, 1.0f);
}

void cSceneLogin::updateFloating(double dt, std::uint64_t now)
{
    const std::int64_t t = since(now, floatStart);
    if (t < restMs)
        return;
    if (t < restMs + liftMs) {
        floatLift = static_cast<float>((t - restMs) * 0.005);
        return;
    }
    if (dt < 1.0)
        return;
    if (floatVX != 0.0 || floatVY != 0.0) {
        constexpr double fullTurn = 2.0 * std::numbers::pi;
        double r = -std::atan2(floatVY, floatVX);
        if (r < 0.0)
            r += fullTurn;
        if (r >= fullTurn)
            r -= fullTurn;
        const double target = r * -6.283185307179586;
        const double d = target - floatAngle;
        if (d != 0.0)
            floatAngle += static_cast<float>((d > 0.0 ? dt : -dt) / 50.0);
    }
    floatX += dt * floatVX * 0.5;
    floatY += dt * floatVY * 0.5;

    double ax = (base::random() % 1000) * 0.002 * 0.001;
    if (std::abs(floatVX) < 0.1)
        ax *= floatVX + 0.2;
    // A picture that cannot be loaded drifts about the screen's centre.
    const int centre = 512 - graphics().surfaceWidth(texture::floating).value_or(0) / 2;
    if (centre < floatX)
        floatVX -= ax * dt;
    else
        floatVX += ax * dt;

    double ay = (base::random() % 1000) * 0.002 * 0.0006;
    if (std::abs(floatVY) < 0.1)
        ay *= std::abs(floatVY) + 0.09;
    if (floatY < 20.0)
        floatVY += ay * dt;
    else
        floatVY -= ay * dt;
}

void cSceneLogin::drawFloating()
{
    Graphics& g = graphics();
    SurfaceLook shadow = rgba(0, 0, 0, static_cast<int>(floatLift * 5 + 60));
    shadow.angle = floatAngle;
    g.draw(texture::floating, static_cast<int>(floatX + 1), static_cast<int>(floatY + 1), shadow);
    SurfaceLook picture = rgba(255, 255, 255, static_cast<int>(250 - floatLift * 11));
    picture.angle = floatAngle;
    g.draw(texture::floating, static_cast<int>(floatX - floatLift * 0.25), static_cast<int>(floatY - floatLift),
           picture);
}

void cSceneLogin::drawPasswordDialog(GameFont& font, double dt)
{
    if (dialogSlide < 0.0f || dialogSlide > dialogTop + 1.0f)
        dialogSlide = 1.0f;
    else if (dialogSlide < dialogTop)
        dialogSlide += static_cast<float>(dt * 5.0);
    if (dialogSlide > dialogTop)
        dialogSlide = dialogTop;
    focus = &passwordField;

    Graphics& g = graphics();
    g.pushTransform();
    g.translate(260, 768 - dialogSlide);
    SurfaceLook squeezed;
    squeezed.scaleX = 0.67f;
    squeezed.scaleY = 0.465f;
    g.draw(texture::dialog, 0, 0, squeezed);
    g.drawStretched(texture::dialogPanel, {31, 7, 534, 248});
    g.draw(texture::dialogIcon, 36, 14);
    g.drawPart(texture::dialog, {0, 556, 886, 740}, {0, 344, 594, 534});

    font.setScale(0.57f, 0.57f);
    font.setColour(colour::normal);
    if (wrongPassword) {
        font.draw(160, 45, "Wrong password");
        font.draw(200, 90, " try again:");
    } else {
        font.draw(160, 45, "This server needs");
        font.draw(200, 90, " a password:");
    }
    // So small, the line is drawn without its outline, on a white tag.
    font.setScale(0.3f, 0.3f);
    const std::string spectators = "(Press enter to join spectators)";
    g.drawStretched(texture::smallLineTag, {154, 137, 166 + font.width(spectators), 159});
    font.draw(160, 140, spectators);
    font.setScale(0.57f, 0.57f);
    font.setColour(colour::highlight);
    passwordField.draw(true);
    g.popTransform();
}

void cSceneLogin::drawIntro(std::uint64_t now)
{
    if (!introEndSet) {
        introEnd = now + introMs;
        introEndSet = true;
    }
    if (!introStartSet) {
        introStart = now;
        introStartSet = true;
    }
    if (since(now, introEnd) >= 0) {
        introEnabled = false;
        introEndedBySelf = !introSkipped;
        introEndedAt = now;
        sounds().play(introEndSound);
        game_.bannerState = 1;
        return;
    }

    Graphics& g = graphics();
    Argb overlay = 0x00000000;
    if (since(now, introStart) < fadeInMs)
        introAlpha = static_cast<int>(since(now, introStart) * 0.255) / 255.0f;
    const bool fading = since(now, introEnd) > -fadeOutMs;
    if (fading) {
        const double span = introSkipped ? cutFadeMs : fadeOutMs;
        const double f = static_cast<double>(-since(now, introEnd)) / span;
        introAlpha = static_cast<int>(f * 225 + 30) / 255.0f;
        overlay = static_cast<Argb>(static_cast<int>(f * 255)) << 24;
    } else {
        g.fill({0, 0, 1024, 768}, 0xff000000);
    }
    const SurfaceLook splash{1.0f, 1.0f, 1.0f, introAlpha};

    // The strong shake carries the picture and its frame.
    {
        const double angle = (base::random() % 1000) * 0.01 - 5;
        const double dx = (base::random() % 2000) * 0.01 - 10;
        const double dy = (base::random() % 2000) * 0.01 - 10;
        pushShake(g, angle, dx, dy);
    }
    if (fading) {
        for (const Rect& r : {Rect{-100, -100, 1124, 39}, Rect{-100, 38, 0, 730}, Rect{1024, 38, 1124, 730},
                              Rect{-100, 729, 1124, 868}})
            g.fill(r, overlay);
    }
    g.draw(texture::splash, 0, 38, splash);
    g.popTransform();

    {
        const double angle = (base::random() % 1000) * 0.002 - 1;
        const double dx = (base::random() % 2000) * 0.0025 - 5;
        const double dy = (base::random() % 2000) * 0.0025 - 5;
        pushShake(g, angle, dx, dy);
    }
    g.draw(texture::splashLeft, 24, 448, splash);
    g.popTransform();
    g.draw(texture::splashRight, 660, 58, splash);
}
