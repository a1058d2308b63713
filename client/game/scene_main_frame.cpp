// The game view's frame: the arena, particles, ball, paddles, panels and the
// texts over them, then the pointer, brake and announcer polls.
#include <algorithm>
#include <string>

#include "base/clock.h"
#include "client/game/game_link.h"
#include "client/game/scene_main.h"
#include "client/game/team_lookups.h"
#include "client/game_data.h"
#include "client/replays/demo.h"

namespace {

// Texture and font ids handed to graphics(); hudFont is the same font index that the chat code
// draws with.
constexpr int arenaTexture = 1;
constexpr int logPlateTexture = 49;
constexpr int hudFont = 2;
// Colours are ARGB with alpha in the top byte, so 0xFF.. is fully opaque; drawMessages builds its
// own colours the same way with alpha << 24.
constexpr Argb white = 0xFFFFFFFF;
constexpr Argb red = 0xFFFF0000;
constexpr Argb orange = 0xFFF09028;
// Half-period of both the chat cursor blink and the replay status blink; during replay at speed 2
// the status toggles every 250 ms instead.
constexpr int blinkMs = 500;

// Draws `text` centred on x 512 with its top at y.
void drawCentred(GameFont& font, int y, const std::string& text) { font.draw(512 - font.width(text) / 2, y, text); }

} // namespace

// Draws in painter's order, so each later call lands on top of the earlier ones; it always returns
// true.
bool cSceneMain::frame()
{
    update();
    Graphics& g = graphics();
    // A single timestamp is taken so every timed effect in this frame compares against the same
    // instant.
    const std::uint64_t now = base::nowMs();
    g.draw(arenaTexture, 0, 0);
    if (showParticles) {
        sparkParticles.draw();
        lightningParticles.draw();
    }
    game.powerUps.drawMines();
    game.ball.draw(*this);
    // Two passes draw grounded paddles first and jumping ones second, so jumping paddles appear
    // above. Only team bytes whose signed reading is above zero count as in play.
    for (bool jumping : {false, true})
        for (cPlayer& p : game.players)
            if (static_cast<std::int8_t>(p.team) > 0 && p.jumping == jumping)
                p.draw(*this);
    // Eliminated players (team 0) get lightning until effectUntil; eliminatePlayer sets that to
    // about 1.2 s after the elimination.
    for (cPlayer& p : game.players)
        if (p.team == 0 && now < p.effectUntil)
            p.drawLightning(*this);
    if (showParticles)
        ringParticles.draw();
    // Cleared every frame, set by drawReplayStatus, and read by drawMessages later in this same
    // frame, so the status must be drawn before the messages. With the HUD hidden it stays false.
    finishedDemoShown = false;
    if (showHud) {
        for (const cTeamPanel& panel : teamPanels)
            panel.draw(game.players, game.gameOver, bestPlayerId);
        drawReplayStatus(now);
    }
    game.powerUps.drawFlash();
    if (game.gameOver)
        drawGameOver();
    drawTeamChangeResult(now);
    drawChatInput(now);
    pollPointer();
    if (gameLink().connected())
        drawAdminPrompt();
    game.drawMusicBanner();
    drawMessages();
    drawServeCountdown();
    pollBrake();
    playAnnouncer();
    return true;
}

void cSceneMain::drawReplayStatus(std::uint64_t now)
{
    // Flips the blink phase once per period; the period shrinks with replay speed, e.g. 500 / 2 =
    // 250 ms, and falls back to 500 ms when not playing or when speed is not positive.
    if (now >= statusBlinkTime) {
        statusBlinkOn = !statusBlinkOn;
        const int period = demo.playing() && demo.speed > 0 ? static_cast<int>(blinkMs / demo.speed) : blinkMs;
        statusBlinkTime = now + static_cast<std::uint64_t>(std::max(period, 0));
    }
    Graphics& g = graphics();
    GameFont& font = g.font(hudFont);
    font.setScale(0.5f, 0.5f);
    const auto text = [&](Argb colour, int x, const std::string& t) {
        font.setColour(colour);
        font.draw(x, 5, t);
    };
    const auto paused = [&] {
        text(white, 732, "paused");
        g.draw(31, 852, 9);
    };
    const auto play = [&](bool image) {
        text(white, 767, "play");
        if (image)
            g.draw(24, 852, 9);
    };
    const auto record = [&](bool image) {
        text(red, 732, "record");
        if (image)
            g.draw(25, 850, 9);
    };
    const bool on = statusBlinkOn;
    // Paused playback that is also recording alternates between "paused" and "record"; unrecorded
    // paused playback shows "paused" steadily.
    if (demo.playing() && demo.paused) {
        if (on || !demo.recording())
            paused();
        else
            record(true);
    } else if (demo.playing()) {
        // Running playback alternates the play icon with "record" while recording, and otherwise
        // alternates the play text with and without its icon.
        if (on)
            play(true);
        else if (demo.recording())
            record(true);
        else
            play(false);
    } else if (demo.recording()) {
        record(on);
    } else if (!gameLink().connected()) {
        text(white, 385, "finished demo - press esc");
        g.draw(30, 852, 9);
        finishedDemoShown = true;
    }
}

void cSceneMain::drawGameOver()
{
    // onReciveGameOver sets the scale to 15; it drops 0.15 per frame until it is no longer above
    // 1, which takes 94 frames and settles near 0.9.
    if (gameOverScale > 1)
        gameOverScale -= 0.15f;
    GameFont& font = graphics().font(hudFont);
    // The headline never shrinks below 1.5, while the winner line follows the full shrink.
    const float first = std::max(gameOverScale, 1.5f);
    font.setScale(first, first);
    // A negative winner takes team 0's colour; 0 draws "DRAW!", a positive team gets its number,
    // and a negative one gets no second line.
    font.setColour(getTeamColor(winnerTeam < 0 ? 0 : winnerTeam, 0));
    font.draw(512 - font.width("Game Over") / 2, 240 - font.height("GO") / 2, "Game Over");
    font.setScale(gameOverScale, gameOverScale);
    if (winnerTeam > 0) {
        const std::string won = "Team " + std::to_string(winnerTeam) + " Won!";
        font.draw(512 - font.width(won) / 2, 330 - font.height("T8!") / 2, won);
    } else if (winnerTeam == 0) {
        font.draw(512 - font.width("DRAW!") / 2, 330 - font.height("W!") / 2, "DRAW!");
    }
}

void cSceneMain::drawTeamChangeResult(std::uint64_t now)
{
    // Results 1 to 3 pick the text; 0, results above 3, or a time past teamChangeResultUntil (one
    // second after the response) draw nothing.
    if (teamChangeResult == 0 || now >= teamChangeResultUntil)
        return;
    static const char* const texts[] = {"Current game is full!", "Game is over!", "Your are dead!"};
    if (teamChangeResult > 3)
        return;
    GameFont& font = graphics().font(hudFont);
    font.setScale(1.2f, 1.2f);
    font.setColour(orange);
    drawCentred(font, 434, texts[teamChangeResult - 1]);
}

void cSceneMain::drawChatInput(std::uint64_t now)
{
    // Nothing is drawn for an empty line, so the cursor timer only advances while something is
    // typed.
    if (chatInput.empty())
        return;
    GameFont& font = graphics().font(hudFont);
    font.setColour(orange);
    font.setScale(0.6f, 0.6f);
    if (now > cursorBlinkTime) {
        cursorBlinkTime = now + blinkMs;
        cursorBlinkOn = !cursorBlinkOn;
    }
    // The off phase appends a space in place of the underscore.
    font.draw(20, 730, chatInput + (cursorBlinkOn ? "_" : " "));
}

void cSceneMain::drawAdminPrompt()
{
    // Shown only between games: once the game is over or before one runs.
    if (!game.gameOver && game.gameRunning)
        return;
    GameFont& font = graphics().font(hudFont);
    font.setScale(0.6f, 0.6f);
    font.setColour(getTeamColor(2, 0));
    // An admin id that names no slot counts as no admin.
    const int admin = game.adminId >= playerSlotCount ? 255 : game.adminId;
    // The own client is told to start; otherwise the admin's name goes on its own line between the
    // two halves of the prompt.
    if (admin == game.myId) {
        drawCentred(font, 500, "Press Insert to start new game!");
    } else if (admin == 255) {
        drawCentred(font, 500, "Wait till admin starts new game");
    } else {
        drawCentred(font, 500, "Wait till admin");
        drawCentred(font, 540, game.players[admin].name);
        drawCentred(font, 580, "starts new game");
    }
}

void cSceneMain::drawServeCountdown()
{
    if (serveCountdown <= 0)
        return;
    // The countdown is in milliseconds and is shown as whole seconds rounded up, e.g. 2500 gives 3
    // and 400 gives 1.
    const int n = static_cast<int>(serveCountdown * 0.001f + 1);
    const std::string text = std::to_string(n);
    GameFont& font = graphics().font(hudFont);
    font.setScale(1.0f, 1.0f);
    font.setColour(getTeamColor(2, 0));
    font.draw(512 - font.width(text) / 2, 330 - font.height(text) / 2, text);
}

void cSceneMain::drawMessages()
{
    GameFont& font = graphics().font(hudFont);
    int y = 10;
    int announcementY = 400;
    // Kind 2 lines are centred announcements stacking down from y 400; all other kinds form the
    // log column from y 10.
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const cMessageLine& line = messages[i];
        Argb alpha = 255;
        if (i == 0)
            alpha = static_cast<Argb>(std::clamp(static_cast<int>(messageTimer * 0.001 * 255), 0, 255));
        if (line.kind == 2) {
            float scale = 0.8f;
            font.setScale(scale, scale);
            // Shrinks 5% per step until the announcement fits 994 px, e.g. 0.8, then 0.76, then
            // 0.722.
            while (font.width(line.text) > 994 && scale > 0.01f) {
                scale *= 0.95f;
                font.setScale(scale, scale);
            }
            font.setColour(alpha << 24 | 0xDCC83C);
            font.draw(512 - font.width(line.text) / 2, announcementY, line.text);
            announcementY += font.height(line.text) + 5;
        } else {
            font.setScale(0.4f, 0.4f);
            const Argb rgb = line.kind == 0 ? 0xE6B40A : line.kind == 1 ? 0xDC143C : 0xE6641E;
            font.setColour(alpha << 24 | rgb);
            const int height = font.wrappedHeight(line.text, 664, 600);
            // Over the finished replay's status the lines lie on a plate of
            // deep water as wide as the log, which hides the status beneath
            // them until the log has emptied.
            if (finishedDemoShown && height > 0)
                graphics().drawStretched(logPlateTexture, {172, y - 6, 852, y + height + 2});
            font.drawIn({180, y, 844, 600}, line.text);
            y += height;
        }
    }
    // The history overlay is drawn after the log, over it.
    if (mouseReleased)
        drawChatHistory();
}
