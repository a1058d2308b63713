#include "server/server.h"

// Until the team rules arrive this only stores the team.
void cServer::setTeam(cNetPlayer& player, std::uint8_t team, bool)
{
    player.team = team;
}
