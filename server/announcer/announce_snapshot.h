#pragma once
#include "protocol/announcer_info.h"

class cServer;

// The snapshot of the server as it is now. Main thread only.
cAnnounceInfo snapshotOf(const cServer& server);
