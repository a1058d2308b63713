/*
 * Team changes for logged-in players. onChangeTeam checks the request and passes it to changeTeam,
 * which refuses spectators, full games and dead players in a running game. It then either records
 * a choice for the next game or calls setTeam, which moves the player and broadcasts the change.
 * setTeam starts a game when the first paddle joins. StartGame is taken only from the admin, and
 * ball and score requests only from logged-in senders.
 */
#include "base/log.h"
#include "base/peer_log.h"
#include "server/server.h"

namespace {

// Result codes sent back in SRChangeTeam.
enum TeamChangeResult : std::uint8_t {
    Done = 0,
    GameFull = 1,
    OutOfThisGame = 3,
    SpectatorsCannotPlay = 4,
};

constexpr std::uint8_t highestTeam = 4;

bool isTeam(std::uint8_t team) { return team >= 1 && team <= highestTeam; }

} // namespace

void cServer::setTeam(cNetPlayer& player, std::uint8_t team, bool eliminated)
{
    if (player.team == team)
        return;

    // Joining from no team places the paddle before the team is set, so PlayerJoin carries the new
    // angle. If the newcomer is then the only one counted with a team, the game starts.
    if (player.team == 0 && isTeam(team)) {
        placeJoiningPaddle(player, team);
        player.team = team;
        player.teamBeforeDeath = team;
        broadcast(msg::PlayerJoin{player.id, team, player.lives, player.angle, player.speed});
        int inTeams = 0;
        forEachPlayer([&](const cNetPlayer& p) { inTeams += p.team != 0 ? 1 : 0; });
        if (inTeams == 1)
            startGame();
        return;
    }

    // Leaving for team 0 clears movement, jump and stun state, so none of it carries into a later
    // join.
    if (team == 0) {
        player.speed = 0;
        player.brake = 0;
        player.jumping = 0;
        player.jumpEnd = 0;
        player.stunned = 0;
        player.stunTimeLeft = 0;
    }
    // A change between two teams keeps the paddle where it is.
    player.team = team;
    // On elimination teamBeforeDeath keeps the old team, which resetForNewGame restores at the
    // next game. Any other change also rewrites it.
    if (eliminated) {
        broadcast(msg::PlayerDead{player.id, player.angle});
    } else {
        player.teamBeforeDeath = team;
        broadcast(msg::SCChangeTeam{player.id, team});
    }
}

void cServer::onChangeTeam(const net::Bytes& payload, const net::ConnectionHandle& connection)
{
    cNetPlayer* sender = senderOf(connection);
    if (!sender)
        return;
    const auto request = msg::decodeOrLog<msg::ChangeTeam>(payload, connection.address());
    if (!request)
        return;
    // Teams 0..4 pass; 0 means leaving the paddle.
    if (request->team > highestTeam) {
        base::logPeerf(connection.address(), "Dropping ChangeTeam from %s: there is no team %u\n",
                       connection.address().c_str(), static_cast<unsigned>(request->team));
        return;
    }
    sendTo(connection, msg::SRChangeTeam{changeTeam(*sender, request->team)});
}

// Applies a wanted team (0..4) for the sender and answers the result.
std::uint8_t cServer::changeTeam(cNetPlayer& sender, std::uint8_t wanted)
{
    if (sender.spectatorClient)
        return SpectatorsCannotPlay;

    // Capacity is checked only for a player with neither a team nor a reserved one. Anyone holding
    // either already counts among the holders.
    if (sender.team == 0 && sender.teamBeforeDeath == 0 && isTeam(wanted)) {
        int holders = 0;
        forEachPlayer([&](const cNetPlayer& p) { holders += (p.team != 0 || p.teamBeforeDeath != 0) ? 1 : 0; });
        if (holders >= maxPlayers)
            return GameFull;
    }

    // After a game ends, a dead or teamless player only reserves the team for the next game. A
    // living player with a paddle switches at once.
    if (gameOver) {
        if (sender.dead || sender.team == 0) {
            sender.teamBeforeDeath = wanted;
            broadcast(msg::SCChangeTeamBeforeDead{sender.id, wanted});
        } else {
            setTeam(sender, wanted, false);
        }
        return Done;
    }
    // During a game a dead player stays out until the next one.
    if (sender.dead)
        return OutOfThisGame;
    setTeam(sender, wanted, false);
    return Done;
}

void cServer::onStartGame(const net::Bytes&, const net::ConnectionHandle& connection)
{
    const cNetPlayer* sender = senderOf(connection);
    if (sender && sender->id == adminId)
        startGame();
}

// Only players may read the game state: otherwise any peer could watch a
// password-protected server.
void cServer::onRequestBall(const net::Bytes&, const net::ConnectionHandle& connection)
{
    if (senderOf(connection))
        sendTo(connection, msg::Ball{ball.state(), 0});
}

void cServer::onRequestScores(const net::Bytes&, const net::ConnectionHandle& connection)
{
    if (senderOf(connection))
        sendTo(connection, msg::Scores{gamesWon});
}
