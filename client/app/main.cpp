// The entry the application frame calls: hands the command line to the game.
#include <ClanLib/application.h>

#include "client/globals.h"

namespace {

class cClanEntry : public CL_ClanApplication {
public:
    int main(int argc, char** argv) override { return theApp.main(argc, argv); }
};

cClanEntry clanEntry;

} // namespace
