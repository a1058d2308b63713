/*
 * Runs a game from its start to its end: it starts a round, takes lives when the ball is lost,
 * eliminates players with no lives left, and declares the winner. startGame resets the ball with a
 * 3-second serve delay, resets power-ups and every player, re-places paddles that touch another,
 * and may start a recording. applyLostBall calls damagePlayer for each player, which calls
 * checkEliminated, which calls checkGameOver. Bounce and mine damage also enter at
 * checkEliminated, and the gameOver flag stops a finished game from being scored twice.
 */
#include <cassert>

#include "server/server.h"

namespace {
constexpr std::int16_t livesPerGame = 10;
constexpr double serveDelayAfterStart = 3.0;
} // namespace

// Only a dedicated server that has a recorder and autoRecord exactly 1 records.
bool cServer::recordsGames() const { return role_ == ServerRole::Dedicated && recorder && autoRecord == 1; }

void cServer::startGame()
{
    gameOver = false;
    ball.resetToCentre();
    ball.serveDelay = serveDelayAfterStart;
    powerUps.reset();

    // May bring a player back into a team and so start a game from inside
    // this one; this start then carries on.
    forEachPlayer([this](cNetPlayer& p) { p.resetForNewGame(*this); });

    // Runs after every player has been reset, so paddles are tested in their new places; a
    // touching paddle is re-placed and stopped.
    forEachPlayer([this](cNetPlayer& p) {
        if (paddlesTouch(p)) {
            placePaddle(p, p.team);
            p.speed = 0;
            sendPlayerPos(p);
        }
    });

    broadcast(msg::NewRound{static_cast<std::uint8_t>(livesPerGame)});
    if (recordsGames())
        recorder->startRecording();
}

void cServer::damagePlayer(cNetPlayer& player)
{
    // Players outside a team and the holding team are spared. Each other player loses ball.points
    // lives: with 3 points, 2 lives become -1, and the player is eliminated.
    if (player.team == 0 || player.team == ball.teamInPlay)
        return;
    player.lives = static_cast<std::int16_t>(player.lives - ball.points);
    checkEliminated(player);
}

void cServer::checkEliminated(cNetPlayer& player)
{
    if (player.lives >= 1)
        return;
    // The old team is kept for the next game, and lives are refilled now so the player starts that
    // game with 10.
    player.teamBeforeDeath = player.team;
    setTeam(player, 0, true);
    player.lives = livesPerGame;
    player.dead = 1;
    // Resets the landing counts this player had built up on other paddles.
    clearBounceCounts(player.id);
    checkGameOver();
}

// Spectators, undecided and eliminated players are in team 0, which is no team.
std::uint8_t cServer::findWinnerTeam()
{
    // 255 means no team seen yet. The result is 0 while two teams still play, 255 when no one is
    // in a team, and otherwise the one team left. For teams 2, 2, 3, the search finds a rival and
    // returns 0.
    std::uint8_t found = 255;
    const cNetPlayer* rival = findPlayer([&](const cNetPlayer& p) {
        if (p.team < 1 || p.team > 4)
            return false;
        if (found == 255)
            found = p.team;
        return p.team != found;
    });
    return rival ? 0 : found;
}

bool cServer::getTeamSummary(std::uint8_t team, int& count, int& lives, std::uint8_t& best)
{
    count = 0;
    lives = 0;
    if (team < 1 || team > 4)
        return false;
    std::int16_t most = 0;
    forEachPlayer([&](const cNetPlayer& p) {
        if (p.team != team)
            return;
        ++count;
        lives += p.lives;
        if (p.lives > most) {
            most = p.lives;
            best = p.id;
        }
    });
    return count > 0;
}

void cServer::checkGameOver()
{
    const std::uint8_t winner = findWinnerTeam();
    if (winner == 0 || gameOver)
        return;
    int count = 0;
    int lives = 0;
    std::uint8_t best = 0;
    getTeamSummary(winner, count, lives, best);

    ball.resetToCentre();
    sendBall(0);

    msg::GameOver result{0, 0};
    // With no team left, GameOver{0, 0} is sent and no win is counted.
    if (winner != 255) {
        assert(winner >= 1 && winner <= 4);
        result = {winner, best};
        ++gamesWon[winner - 1];
    }
    broadcast(msg::Scores{gamesWon});
    broadcast(result);
    if (recordsGames())
        recorder->stopRecording(true);
    gameOver = true;
}

void cServer::applyLostBall()
{
    forEachPlayer([this](cNetPlayer& p) { damagePlayer(p); });
    // A game that ended on this damage has already put the ball to rest.
    if (ball.points != 0) {
        // Tells clients how many points the holding team had when the ball was lost, before the
        // ball is cleared.
        broadcast(msg::Lostball{ball.teamInPlay, ball.points});
        ball.points = 0;
        ball.teamInPlay = 0;
    }
}
