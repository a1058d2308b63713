#pragma once
// What every start of a replay does to the game view's state.
struct GameData;

// The game view before a replay's first record: a running game, not over,
// admin and own id 0, no power-ups.
void enterReplayStartState(GameData& game);
