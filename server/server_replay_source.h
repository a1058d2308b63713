#pragma once
#include "replay/demo_recorder.h"

class cServer;

// The dedicated server's side of a recording: the snapshot and the player
// list come from the server's own state, networked players in table order,
// then computer players in list order.
class ServerReplaySource : public ReplayGameSource {
public:
    explicit ServerReplaySource(cServer& server) : server_(server) {}
    std::vector<ReplayPacket> snapshot() const override;
    std::vector<std::string> listedNames() const override;

private:
    cServer& server_;
};
