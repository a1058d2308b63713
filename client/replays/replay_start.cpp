/*
 * Resets the game view's state to what a replay starts from.
 */
#include "client/replays/replay_start.h"

#include "client/game_data.h"

void enterReplayStartState(GameData& game)
{
    game.gameRunning = true;
    game.gameOver = false;
    game.adminId = 0;
    game.powerUps.reset();
    game.myId = 0;
}
