/*
 * Handles the admin's requests to add or remove computer players and creates or destroys each
 * player together with its brain. Requests are decoded first, then refused unless they come from
 * adminId, then checked for team 1 to 4 and difficulty 1 to 3 (255, meaning any, is allowed only
 * for removal). A computer player is stored in computerPlayers and its cAI in brains, and the
 * brain refers to that player. Removal therefore broadcasts the quit and removes the player, then
 * erases the brain. A new player gets an id, 10 lives and a place touching no paddle, and joins
 * its team at once, or after a game has ended is only marked for the next one.
 */
#include <algorithm>

#include "base/log.h"
#include "base/peer_log.h"
#include "base/random.h"
#include "protocol/names.h"
#include "server/server.h"

namespace {

// Accepted only by removal, where it matches a computer player of any difficulty.
constexpr std::uint8_t anyDifficulty = 255;
constexpr std::int16_t livesPerGame = 10;

bool isTeam(std::uint8_t team) { return team >= 1 && team <= 4; }
bool isDifficulty(std::uint8_t difficulty) { return difficulty >= 1 && difficulty <= 3; }

} // namespace

// Only the game admin adds and removes computer players; requests from
// anybody else change nothing.
void cServer::onAddAI(const net::Bytes& payload, const net::ConnectionHandle& connection)
{
    const cNetPlayer* sender = senderOf(connection);
    if (!sender)
        return;
    // Decoding comes before the admin check, so malformed requests are logged whoever sends them.
    const auto request = msg::decodeOrLog<msg::AddAI>(payload, connection.address());
    if (!request || sender->id != adminId)
        return;
    if (!isTeam(request->team) || !isDifficulty(request->difficulty)) {
        base::logPeerf(connection.address(), "Dropping AddAI from %s: team %u, difficulty %u\n",
                       connection.address().c_str(), static_cast<unsigned>(request->team),
                       static_cast<unsigned>(request->difficulty));
        return;
    }
    addComputerPlayer(request->team, request->difficulty);
}

void cServer::onRemoveAI(const net::Bytes& payload, const net::ConnectionHandle& connection)
{
    const cNetPlayer* sender = senderOf(connection);
    if (!sender)
        return;
    const auto request = msg::decodeOrLog<msg::RemoveAI>(payload, connection.address());
    if (!request || sender->id != adminId)
        return;
    if (!isTeam(request->team) || !(isDifficulty(request->difficulty) || request->difficulty == anyDifficulty)) {
        base::logPeerf(connection.address(), "Dropping RemoveAI from %s: team %u, difficulty %u\n",
                       connection.address().c_str(), static_cast<unsigned>(request->team),
                       static_cast<unsigned>(request->difficulty));
        return;
    }
    removeComputerPlayer(request->team, request->difficulty);
}

void cServer::addComputerPlayer(std::uint8_t team, std::uint8_t difficulty)
{
    // The name is drawn from the names for that difficulty; the empty branch cannot be reached
    // from onAddAI, which has already checked the difficulty.
    const std::string name =
        isDifficulty(difficulty) ? computerName(difficulty, base::random() % computerNamesPerDifficulty) : "";

    int holders = 0;
    // Counts players in a team now or marked for the next game; maxPlayers caps this number, not
    // the number of connections.
    forEachPlayer([&](const cNetPlayer& p) { holders += (p.team != 0 || p.teamBeforeDeath != 0) ? 1 : 0; });
    const std::uint8_t id = getFreeId();
    // Also fails when getFreeId has no id left and returns noPlayer.
    if (holders >= maxPlayers || id == noPlayer) {
        base::logText("AI not added, Server full\n");
        return;
    }
    base::logf("AI %s added\n", base::printable(name).c_str());

    // An empty connection handle marks a player that has no client.
    cNetPlayer& player = computerPlayers.emplace_back(net::ConnectionHandle{}, name);
    player.id = id;
    // Setting teamBeforeDeath first makes the player count as a holder, and lets
    // removeComputerPlayer find it while a game is over.
    player.teamBeforeDeath = team;
    player.lives = livesPerGame;
    placePaddle(player, team);
    // The brain keeps a reference to this player, so the brain must be erased before or together
    // with the player.
    brains.emplace_back(*this, player, difficulty);
    broadcast(msg::NewPlayer{id, name});

    // After a game has ended the team is only announced for the next game; otherwise the player
    // joins the running game now.
    if (gameOver)
        broadcast(msg::SCChangeTeamBeforeDead{id, team});
    else
        setTeam(player, team, false);
}

// The first computer player of the team (playing in it or chosen for the
// next game) with that difficulty, else the first of the team with any.
void cServer::removeComputerPlayer(std::uint8_t team, std::uint8_t difficulty)
{
    const auto find = [&](bool acceptAny) {
        return std::find_if(brains.begin(), brains.end(), [&](const cAI& brain) {
            return (brain.player.team == team || brain.player.teamBeforeDeath == team) &&
                   (acceptAny || brain.difficulty == difficulty);
        });
    };
    // For difficulty 255 the first match on the team is taken. Otherwise an exact difficulty is
    // tried first, then any: removing a team 2 difficulty 3 player when only a difficulty 1 one
    // exists removes that one.
    auto found = find(difficulty == anyDifficulty);
    if (found == brains.end() && difficulty != anyDifficulty)
        found = find(true);
    if (found == brains.end())
        return;
    // The player is dropped while found is still valid, since dropComputerPlayer reads
    // brain.player; the brain is erased only afterwards.
    dropComputerPlayer(*found);
    brains.erase(found);
}

void cServer::dropComputerPlayer(cAI& brain)
{
    broadcast(msg::PlayerQuit{brain.player.id});
    // Matched by address, because only the brain's reference ties the two together.
    computerPlayers.remove_if([&](const cNetPlayer& p) { return &p == &brain.player; });
}
