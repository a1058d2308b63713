#pragma once
// The game program's side of a recording: the start snapshot and the names
// in the finished file's name come from the client's mirror of the game.
#include <array>
#include <cstdint>

#include "replay/demo_recorder.h"

struct GameData;

// What a recording needs from the game view beyond the game data: the games
// won that its four team panels show. The game view implements it; without
// one every count is 0.
class ReplayViewState {
public:
    virtual ~ReplayViewState() = default;
    // Teams 1..4.
    virtual std::array<std::int16_t, 4> gamesWon() const = 0;
};

class ClientReplaySource : public ReplayGameSource {
public:
    explicit ClientReplaySource(const GameData& game) : game_(game) {}

    // Scores; every named slot in index order as NewPlayer, with PlayerJoin
    // when it is in a team; every mine; Ball (wall flag 0).
    std::vector<ReplayPacket> snapshot() const override;
    // Named slots in index order that are in a team or have chosen one.
    std::vector<std::string> listedNames() const override;

    // Not owned; may stay null.
    const ReplayViewState* view = nullptr;

private:
    const GameData& game_;
};
