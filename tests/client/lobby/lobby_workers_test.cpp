// The lives of the lobby's worker threads: starting, the chat once a visit,
// a change of mode during a refresh, ending. Runs in a network namespace of
// its own (discovery ports).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/lobby/lobby_workers.h"
#include "tests/fakes/discovery_responder.h"
#include "tests/fakes/fake_master.h"
#include "tests/fakes/scripted_irc_server.h"

namespace {

using testing_support::DiscoveryResponder;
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
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        {
            std::lock_guard lock(shared.listMutex);
            for (const lobby::ListUpdate& update : shared.listUpdates) {
                if (update.kind == lobby::ListUpdate::Kind::addRow && update.row[lobby::name] == name)
                    return true;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

template <class Done>
bool waitUntil(Done done, std::chrono::milliseconds limit = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(LobbyWorkers, AModeChangeDuringARefreshRefreshesInTheNewMode)
{
    FakeMaster silent(FakeMaster::Behaviour::Silent);
    DiscoveryResponder lan(3516, {lanReply});
    lobby::LobbyShared shared;
    lobby::ChatHistory box;
    lobby::LobbyWorkers workers(shared, box);
    workers.start(settingsFor(silent.port()));
    ASSERT_TRUE(silent.waitForRequests(1));
    const auto begin = std::chrono::steady_clock::now();
    workers.changeMode(1);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 400ms);
    EXPECT_TRUE(waitForRow(shared, "LAN Server"));
    EXPECT_EQ(silent.requests().size(), 1u);
}

TEST(LobbyWorkers, AnIdleModeChangeOnlyRefreshes)
{
    FakeMaster master("HTTP/1.0 200 OK\r\n\r\n");
    DiscoveryResponder lan(3516, {lanReply});
    lobby::LobbyShared shared;
    lobby::ChatHistory box;
    lobby::LobbyWorkers workers(shared, box);
    testing::internal::CaptureStdout();
    workers.start(settingsFor(master.port()));
    ASSERT_TRUE(master.waitForRequests(1));
    ASSERT_TRUE(waitUntil([&] { return !workers.update()->refreshRequested; }));
    workers.changeMode(1);
    EXPECT_TRUE(waitForRow(shared, "LAN Server"));
    workers.end();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("Lobby Update Thread running..."), log.rfind("Lobby Update Thread running..."));
    EXPECT_NE(log.find("Lobby Update Thread updating...\n"), std::string::npos);
}

TEST(LobbyWorkers, TheChatStartsOnceAVisitAndEndsWithTheLobby)
{
    ScriptedIrcServer irc(ScriptedIrcServer::Rules{{"USER", ":srv 001 fc_e2e :Welcome\r\n"}}, true);
    FakeMaster master("HTTP/1.0 200 OK\r\n\r\n127.0.0.1;#floetest;fc_;16;" + std::to_string(irc.port()) + "\n");
    lobby::LobbyShared shared;
    lobby::ChatHistory box;
    lobby::LobbyWorkers workers(shared, box);
    EXPECT_FALSE(workers.startChatIfReady("e2e", ""));
    workers.start(settingsFor(master.port()));
    ASSERT_TRUE(waitUntil([&] { return workers.startChatIfReady("e2e", "site"); }));
    ASSERT_TRUE(irc.waitForLines("JOIN #floetest"));
    EXPECT_EQ(irc.lines().at(0), "NICK fc_e2e");

    workers.requestRefresh();
    ASSERT_TRUE(master.waitForRequests(2));
    ASSERT_TRUE(waitUntil([&] { return shared.startChat.load(); }));
    EXPECT_FALSE(workers.startChatIfReady("e2e", "site"));
    EXPECT_EQ(irc.connections(), 1);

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
    workers.end();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 200ms);
    EXPECT_FALSE(shared.refreshRunning);
}

} // namespace
