// The lives of the lobby's worker threads: starting, the chat once a visit,
// a change of mode during a refresh, ending. Runs in a network namespace of
// its own (discovery ports).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/lobby/lobby_workers.h"
#include "net/resolver.h"
#include "tests/fakes/discovery_responder.h"
#include "tests/fakes/fake_master.h"
#include "tests/fakes/scripted_irc_server.h"
#include "tests/support/held_name_service.h"
#include "tests/support/wait_until.h"

namespace {

using testing_support::DiscoveryResponder;
using testing_support::HeldNameService;
using testing_support::FakeMaster;
using testing_support::ScriptedIrcServer;
using namespace std::chrono_literals;

const std::string lanReply = "VOVUDUZEZEROZOR;LAN Server;1;0;4;8;8738;6;win;1;0";

lobby::LobbySettings settingsFor(std::uint16_t masterPort)
{
    lobby::LobbySettings settings;
    settings.masterHost = "127.0.0.1";
    settings.masterPort = masterPort;
    settings.broadcast = "127.255.255.255";
    return settings;
}

// Whether a row with this name was queued, within the limit.
bool waitForRow(lobby::LobbyShared& shared, const std::string& name, std::chrono::milliseconds limit = 5s)
{
    // Polls every 5 ms and takes listMutex only while scanning, so the workers can keep queueing
    // in between. Any addRow with the name counts, even one that a later clear removed.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            std::lock_guard lock(shared.listMutex);
            for (const lobby::ListUpdate& update : shared.listUpdates) {
                if (update.kind == lobby::ListUpdate::Kind::addRow && update.row[lobby::name] == name)
                    return true;
            }
        }
        // The deadline is checked after a scan, so even a zero limit scans once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

// How long a call on the main thread took.
template <class Call>
std::chrono::milliseconds timed(Call call)
{
    // steady_clock does not move with wall-clock changes. duration_cast truncates the result to
    // whole milliseconds.
    const auto begin = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
}

// A master list of 256 servers named by host name.
std::string namedServers()
{
    // Each line starts with a host name rather than an address, then the name: for example, i = 7
    // gives "host7.example;S7;0;0;4;8".
    std::string reply = "HTTP/1.0 200 OK\r\n\r\n";
    for (int i = 0; i < 256; ++i)
        reply += "host" + std::to_string(i) + ".example;S" + std::to_string(i) + ";0;0;4;8\n";
    return reply;
}

using testing_support::waitUntil;

// The silent master takes the request and never answers, so the first refresh is still running
// when the mode changes.
TEST(LobbyWorkers, AModeChangeDuringARefreshRefreshesInTheNewMode)
{
    FakeMaster silent(FakeMaster::Behaviour::Silent);
    DiscoveryResponder lan(3516, {lanReply});
    lobby::LobbyShared shared;
    lobby::ChatHistory box;
    lobby::LobbyWorkers workers(shared, box);
    workers.start(settingsFor(silent.port()));
    // Waiting for the request makes the mode change land in the middle of that refresh.
    ASSERT_TRUE(silent.waitForRequests(1));
    const auto begin = std::chrono::steady_clock::now();
    workers.changeMode(1);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 400ms);
    EXPECT_TRUE(waitForRow(shared, "LAN Server"));
    // Still one request: the refresh in mode 1 did not ask the master again.
    EXPECT_EQ(silent.requests().size(), 1u);
}

TEST(LobbyWorkers, AnIdleModeChangeOnlyRefreshes)
{
    FakeMaster master("HTTP/1.0 200 OK\r\n\r\n");
    DiscoveryResponder lan(3516, {lanReply});
    lobby::LobbyShared shared;
    lobby::ChatHistory box;
    lobby::LobbyWorkers workers(shared, box);
    // Stdout is captured so the update thread's log lines can be counted.
    testing::internal::CaptureStdout();
    workers.start(settingsFor(master.port()));
    ASSERT_TRUE(master.waitForRequests(1));
    // Waits until the first refresh has been taken up, so the mode change meets an idle thread.
    ASSERT_TRUE(waitUntil([&] { return !workers.update()->refreshRequested; }));
    workers.changeMode(1);
    EXPECT_TRUE(waitForRow(shared, "LAN Server"));
    workers.end();
    const std::string log = testing::internal::GetCapturedStdout();
    // find equal to rfind means the "running" line appears at most once, so the mode change did
    // not start the thread again.
    EXPECT_EQ(log.find("Lobby Update Thread running..."), log.rfind("Lobby Update Thread running..."));
    EXPECT_NE(log.find("Lobby Update Thread updating...\n"), std::string::npos);
}

TEST(LobbyWorkers, TheChatStartsOnceAVisitAndEndsWithTheLobby)
{
    // The fake IRC server answers USER with a welcome. The master's list carries a chat line with
    // the channel #floetest, the nick prefix fc_ and the IRC port.
    ScriptedIrcServer irc(ScriptedIrcServer::Rules{{"USER", ":srv 001 fc_e2e :Welcome\r\n"}}, true);
    FakeMaster master("HTTP/1.0 200 OK\r\n\r\n127.0.0.1;#floetest;fc_;16;" + std::to_string(irc.port()) + "\n");
    lobby::LobbyShared shared;
    lobby::ChatHistory box;
    lobby::LobbyWorkers workers(shared, box);
    // Before start there are no chat details, so the chat is refused.
    EXPECT_FALSE(workers.startChatIfReady("e2e", ""));
    workers.start(settingsFor(master.port()));
    // Polled, because the chat can start only once the first refresh has brought its details.
    ASSERT_TRUE(waitUntil([&] { return workers.startChatIfReady("e2e", "site"); }));
    ASSERT_TRUE(irc.waitForLines("JOIN #floetest"));
    EXPECT_EQ(irc.lines().at(0), "NICK fc_e2e");

    // A second refresh must not start a second chat: startChat stays set, startChatIfReady
    // refuses, and the IRC server sees one connection.
    workers.requestRefresh();
    ASSERT_TRUE(master.waitForRequests(2));
    ASSERT_TRUE(waitUntil([&] { return shared.startChat.load(); }));
    EXPECT_FALSE(workers.startChatIfReady("e2e", "site"));
    EXPECT_EQ(irc.connections(), 1);

    // Stop is requested first; end must then finish within 1 s, send QUIT and leave both worker
    // pointers null.
    workers.requestStop();
    const auto begin = std::chrono::steady_clock::now();
    workers.end();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1000ms);
    EXPECT_TRUE(irc.waitForLines("QUIT :"));
    EXPECT_EQ(workers.update(), nullptr);
    EXPECT_EQ(workers.chat(), nullptr);
}

TEST(LobbyWorkers, EndingDuringASilentRefreshIsQuick)
{
    FakeMaster silent(FakeMaster::Behaviour::Silent);
    lobby::LobbyShared shared;
    lobby::ChatHistory box;
    lobby::LobbyWorkers workers(shared, box);
    workers.start(settingsFor(silent.port()));
    ASSERT_TRUE(silent.waitForRequests(1));
    const auto begin = std::chrono::steady_clock::now();
    // end must cut short a refresh that waits on a silent master (under 200 ms) and leave
    // refreshRunning false.
    workers.end();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 200ms);
    EXPECT_FALSE(shared.refreshRunning);
}

// A master list of 256 host names whose lookups never answer (until the
// test ends): a change of mode and the lobby's end return at once, the
// refresh in the new mode runs, and the lookups given up on queue nothing.
TEST(LobbyWorkers, LookupsThatNeverAnswerHoldUpNeitherAModeChangeNorTheEnd)
{
    // Holds every name lookup until release, so the 256 host names leave lookups pending.
    HeldNameService names;
    FakeMaster master(namedServers());
    DiscoveryResponder lan(3516, {lanReply});
    lobby::LobbyShared shared;
    lobby::ChatHistory box;
    lobby::LobbyWorkers workers(shared, box);
    workers.start(settingsFor(master.port()));
    // Waits until pingsAtOnce lookups have begun, so the refresh is blocked on them.
    ASSERT_TRUE(names.waitForStarted(lobby::cLobbyUpdateThread::pingsAtOnce));

    // changeMode must not wait for the held lookups.
    EXPECT_LT(timed([&] { workers.changeMode(1); }), 50ms);
    EXPECT_TRUE(waitForRow(shared, "LAN Server"));
    ASSERT_TRUE(waitUntil([&] { return !shared.refreshRunning; }));
    // Since the local refresh cleared the list: its row and its ping alone.
    const auto sinceLastClear = [&] {
        // Keeps only the kinds queued after the last clear, so the rows queued before the local
        // refresh are left out.
        std::lock_guard lock(shared.listMutex);
        std::vector<lobby::ListUpdate::Kind> kinds;
        for (const lobby::ListUpdate& update : shared.listUpdates) {
            if (update.kind == lobby::ListUpdate::Kind::clear)
                kinds.clear();
            else
                kinds.push_back(update.kind);
        }
        return kinds;
    };
    const std::vector<lobby::ListUpdate::Kind> local = {lobby::ListUpdate::Kind::addRow,
                                                        lobby::ListUpdate::Kind::setPing};
    EXPECT_EQ(sinceLastClear(), local);

    // Back to mode 0: a new refresh starts a second batch of held lookups, and neither the change
    // nor end may wait for either batch.
    EXPECT_LT(timed([&] { workers.changeMode(0); }), 50ms);
    ASSERT_TRUE(names.waitForStarted(2 * lobby::cLobbyUpdateThread::pingsAtOnce));
    workers.requestStop();
    EXPECT_LT(timed([&] { workers.end(); }), 200ms);
    // No lookup has finished, so everything queued so far came without any answer.
    EXPECT_EQ(names.finished(), 0);

    // The late answers are thrown away.
    std::size_t queued = 0;
    {
        std::lock_guard lock(shared.listMutex);
        queued = shared.listUpdates.size();
        ASSERT_EQ(shared.listUpdates.back().kind, lobby::ListUpdate::Kind::clear);
    }
    // Every held lookup finishes; the 100 ms pause then gives any late result time to be queued,
    // and the count must stay the same.
    names.release(false);
    ASSERT_TRUE(waitUntil([&] { return names.finished() == names.started(); }));
    std::this_thread::sleep_for(100ms);
    std::lock_guard lock(shared.listMutex);
    EXPECT_EQ(shared.listUpdates.size(), queued);
}

// Lookups given up on are left running, but only within the pings' share of
// lookup threads: past it, the next rows wait for a thread until their own
// deadline, and the refresh ends.
TEST(LobbyWorkers, LookupsLeftBehindStayWithinThePingsShare)
{
    HeldNameService names;
    FakeMaster master(namedServers());
    lobby::LobbyShared shared;
    lobby::ChatHistory box;
    lobby::LobbyTimings timings;
    // With a 100 ms ping timeout, rows whose lookups are held give up quickly.
    timings.pingTimeoutMs = 100;
    lobby::LobbyWorkers workers(shared, box, timings);
    testing::internal::CaptureStdout();
    workers.start(settingsFor(master.port()));
    ASSERT_TRUE(names.waitForStarted(1));
    // Up to 20 s for all 256 rows, each waiting at most until its own deadline.
    EXPECT_TRUE(waitUntil([&] { return !shared.refreshRunning; }, 20s));
    workers.end();
    testing::internal::GetCapturedStdout();
    // Only backgroundShare lookups were ever started, and all of them still run: the remaining
    // rows never got a thread.
    EXPECT_EQ(names.started(), net::PendingLookup::backgroundShare);
    EXPECT_EQ(net::PendingLookup::running(), net::PendingLookup::backgroundShare);
    int pings = 0;
    std::lock_guard lock(shared.listMutex);
    for (const lobby::ListUpdate& update : shared.listUpdates) {
        if (update.kind == lobby::ListUpdate::Kind::setPing) {
            ++pings;
            // Every row gets ping "999", since no lookup answered; all 256 are counted.
            EXPECT_EQ(update.ping, "999");
        }
    }
    EXPECT_EQ(pings, 256);
}

} // namespace
