#pragma once
// The game program's replay object in a scratch folder, on a manual clock,
// with spy handlers on every kind a replay hands to the game view.
#include <ClanLib/signals.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "client/client_network.h"
#include "client/game_data.h"
#include "client/replays/demo.h"
#include "client/replays/replay_source.h"
#include "protocol/message_records.h"
#include "tests/replay/replay_test_files.h"

namespace demotest {

using replay_test::Bytes;

struct Handed {
    std::uint8_t kind;
    Bytes payload;
    bool fromNobody; // the sender handle was empty
};

// A file of the given records (time, kind, payload) behind a header.
struct Rec {
    std::int32_t time;
    msg::Kind kind;
    Bytes payload;
};

inline Bytes replayOf(const std::vector<Rec>& records, bool endRecord = true, std::int32_t endTime = -1)
{
    const auto header = replay::encodeHeader();
    Bytes out(header.begin(), header.end());
    std::int32_t last = 0;
    for (const Rec& r : records) {
        replay::encodeRecord(out, r.time, static_cast<std::uint8_t>(r.kind), r.payload);
        last = r.time;
    }
    if (endRecord)
        replay::encodeRecord(out, endTime < 0 ? last : endTime, replay::endRecordKind, {});
    return out;
}

// A NewPlayer marker "m<n>" of id 5.
inline Rec marker(std::int32_t time, const std::string& name)
{
    return {time, msg::Kind::NewPlayer, msg::encode(msg::NewPlayer{5, name})};
}

inline std::string markerName(const Handed& h) { return msg::decode<msg::NewPlayer>(h.payload)->name; }

class DemoFixture : public replay_test::TempWorkingDirectory {
protected:
    void SetUp() override
    {
        replay_test::TempWorkingDirectory::SetUp();
        demo.network = &network;
        for (const msg::KindInfo& info : msg::catalogue()) {
            if (info.direction != msg::Direction::ToClient || info.kind == msg::Kind::Login)
                continue;
            const std::uint8_t code = static_cast<std::uint8_t>(info.kind);
            slots.push_back(network.sigPacket(info.kind).connect_functor(
                [this, code](const net::Bytes& payload, const net::ConnectionHandle& from) {
                    // As the game view's handlers do: recorded first.
                    if (msg::recordedByClient(static_cast<msg::Kind>(code)))
                        demo.recordPacket(static_cast<msg::Kind>(code), payload);
                    handed.push_back({code, payload, !from.valid()});
                }));
        }
    }
    void write(const std::string& name, const Bytes& bytes) { replay_test::writeFile("replays/" + name, bytes); }
    void frame(std::uint64_t ms)
    {
        clock.advance(ms);
        demo.update();
    }
    std::vector<std::string> markers() const
    {
        std::vector<std::string> names;
        for (const Handed& h : handed)
            if (h.kind == static_cast<std::uint8_t>(msg::Kind::NewPlayer))
                names.push_back(markerName(h));
        return names;
    }

    base::ManualClock clock{100000};
    base::ScopedClock clockScope{clock};
    ClientNetwork network;
    GameData game;
    ClientReplaySource source{game};
    cClientDemo demo{source, game};
    std::vector<CL_Slot> slots;
    std::vector<Handed> handed;
};

} // namespace demotest
