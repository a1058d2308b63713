// The lobby's update thread on loopback: the master's list over HTTP,
// discovery broadcasts and pings. Runs in a network namespace of its own
// (fixed discovery ports, broadcasts to 127.255.255.255).
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "base/clock.h"
#include "base/peer_log.h"
#include "client/lobby/update_thread.h"
#include "net/session.h"
#include "net/udp_socket.h"
#include "tests/fakes/discovery_responder.h"
#include "tests/fakes/fake_master.h"
#include "tests/support/held_name_service.h"

namespace {

using lobby::ListUpdate;
using lobby::ServerRow;
using testing_support::DiscoveryResponder;
using testing_support::FakeMaster;
using testing_support::ReplyPiece;
using namespace std::chrono_literals;

// Builds the smallest HTTP/1.0 200 reply the thread accepts: a status line, one header, a blank
// line, then the body.
std::string ok(const std::string& body) { return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body; }

// A port nothing listens on.
std::uint16_t closedPort()
{
    // Binding to port 0 on loopback lets the kernel choose a free port, getsockname reads it back,
    // and closing the socket leaves that port with no listener.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The list as the scene would show it after applying every queued change.
struct ListModel {
    // Replays the queued updates in order, as the scene would. clears counts clear updates and
    // pings counts every setPing, including one whose position lies past the rows, which changes
    // no row.
    std::vector<ServerRow> rows;
    int clears = 0;
    int pings = 0;

    void apply(lobby::LobbyShared& shared)
    {
        std::lock_guard lock(shared.listMutex);
        for (const ListUpdate& update : shared.listUpdates) {
            switch (update.kind) {
            case ListUpdate::Kind::clear:
                rows.clear();
                ++clears;
                break;
            case ListUpdate::Kind::addRow:
                rows.push_back(update.row);
                break;
            case ListUpdate::Kind::setPing:
                ++pings;
                if (update.position < rows.size())
                    rows[update.position][lobby::ping] = update.ping;
                break;
            }
        }
        // The queue is emptied under the same lock, so each update is applied once and the next
        // apply sees only newer ones.
        shared.listUpdates.clear();
    }
};

class UpdateThreadTest : public testing::Test {
protected:
    // The mode is stored in the shared state before the runnable exists, and run() goes on a new
    // std::thread; a test that gives no connect function passes an empty one.
    void start(lobby::LobbySettings settings, int mode, lobby::LobbyTimings timings = {},
               lobby::cLobbyUpdateThread::PingConnect connect = {})
    {
        shared.lobbyMode = mode;
        runnable = std::make_unique<lobby::cLobbyUpdateThread>(shared, std::move(settings), timings, std::move(connect));
        thread = std::thread([this] { runnable->run(); });
    }
    static lobby::LobbySettings master(std::uint16_t port)
    {
        lobby::LobbySettings settings;
        settings.masterHost = "127.0.0.1";
        settings.masterPort = port;
        settings.broadcast = "127.255.255.255";
        return settings;
    }
    // Waits until the current refresh and its pings are over.
    bool waitIdle(std::chrono::milliseconds limit = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // refreshRequested stays true while a refresh and its pings run, so this polls it every 5
        // ms until it drops or the limit passes.
        while (runnable->refreshRequested) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        // Applying only once idle gives the model every update of the whole refresh.
        model.apply(shared);
        return true;
    }
    void refreshAgain()
    {
        runnable->requestRefresh();
        // The thread takes the request within its 10 ms idle poll.
    }
    // Times stop() plus join(), so tests can bound how quickly the thread ends.
    std::chrono::milliseconds stopAndJoin()
    {
        const auto begin = std::chrono::steady_clock::now();
        runnable->stop();
        thread.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    }
    void TearDown() override
    {
        // A std::thread still joinable when destroyed calls std::terminate, so a test that failed
        // before stopping is stopped here.
        if (thread.joinable())
            stopAndJoin();
    }

    lobby::LobbyShared shared;
    std::unique_ptr<lobby::cLobbyUpdateThread> runnable;
    std::thread thread;
    ListModel model;
};

TEST_F(UpdateThreadTest, MasterListGivesRowsChatSettingsNoticeAndPings)
{
    const std::uint16_t dead = closedPort();
    // The fake serves as a listening port only, so pinging E2E Server connects and gets a real
    // time.
    FakeMaster pingTarget("");
    // The first line sets the version notice and the second gives the chat: server, channel, nick
    // prefix, max nick length, port. Then come a CRLF row, a blank line that is skipped, a row
    // with extra fields and password 1, and "::" rows, which are dropped. Two rows remain.
    FakeMaster fake(ok("Newest Version;7\n127.0.0.1;#floetest;fc_;16;6668\n"
                       "127.0.0.1:" + std::to_string(pingTarget.port()) + ";E2E Server;0;0;4;8\r\n"
                       "\n"
                       "127.0.0.1:" + std::to_string(dead) + ";Dead Server;1;0;4;8;a;b;c;d;1\n"
                       "::;Bad;0;0;4;8\n"));
    testing::internal::CaptureStdout();
    start(master(fake.port()), 0);
    ASSERT_TRUE(fake.waitForRequests(1));
    ASSERT_TRUE(waitIdle());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fake.requests().at(0), "GET /cgi-bin/RERIVODE.PL?list&v=6 HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                                     "User-Agent: FLOECLASH/1.0 (127.0.0.1)\r\nAccept: */*;\r\n\r\n");
    ASSERT_EQ(model.rows.size(), 2u);
    EXPECT_EQ(model.rows[0][lobby::name], "E2E Server");
    EXPECT_EQ(model.rows[0][lobby::players], "0/4");
    EXPECT_EQ(model.rows[0][lobby::spectators], "0/8");
    EXPECT_EQ(model.rows[0][lobby::password], "no");
    // 999 marks a failed ping, so anything lower is a measured connect time.
    EXPECT_LT(std::stoi(model.rows[0][lobby::ping]), 999);
    EXPECT_EQ(model.rows[1][lobby::name], "Dead Server");
    EXPECT_EQ(model.rows[1][lobby::password], "yes");
    // The dead port refuses the connect, so that row gets 999.
    EXPECT_EQ(model.rows[1][lobby::ping], "999");
    EXPECT_TRUE(shared.newerVersion);
    EXPECT_TRUE(shared.startChat);
    EXPECT_EQ(shared.chat.server, "127.0.0.1");
    EXPECT_EQ(shared.chat.port, "6668");
    EXPECT_EQ(shared.chat.nickPrefix, "fc_");
    EXPECT_NE(log.find("Lobby Update Thread running...\nRefreshing serverlist...\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Got IRC Connection Infos -> Server: 127.0.0.1 - Port: 6668 - Channel: #floetest - "
                       "NickPrefix: fc_ - MaxNicklen = 16\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Pinging: 127.0.0.1 - Port: " + std::to_string(dead) + "\nError while pinging Host: "),
              std::string::npos)
        << log;
    // Ending an idle thread must take under 150 ms.
    EXPECT_LT(stopAndJoin(), 150ms);
    model.apply(shared);
    EXPECT_TRUE(model.rows.empty()); // the thread's end clears the list
    EXPECT_FALSE(runnable->alive);
}

TEST_F(UpdateThreadTest, RowsAreCappedAndNewestSixTurnsTheNoticeOff)
{
    std::string body = "Newest Version;6\n";
    for (int i = 0; i < 300; ++i)
        body += "127.0.0." + std::to_string(1 + i % 200) + ":" + std::to_string(1000 + i) + ";S;0;0;4;8\n";
    FakeMaster fake(ok(body));
    shared.newerVersion = true;
    lobby::LobbyTimings timings;
    timings.pingTimeoutMs = 1; // the rows are not the point here
    start(master(fake.port()), 0, timings);
    ASSERT_TRUE(waitIdle(30s));
    EXPECT_EQ(model.rows.size(), lobby::maxRows);
    // The capped row count and the ping count are the same, so rows beyond the cap are never
    // pinged.
    EXPECT_EQ(model.pings, static_cast<int>(lobby::maxRows));
    EXPECT_FALSE(shared.newerVersion);
}

// Replies that must all give the whole body.
TEST_F(UpdateThreadTest, BodyIsReadWholeHoweverItArrives)
{
    const std::string line = "127.0.0.1:1;Whole;0;0;4;8\n";
    // The fake gives one reply per request: whole at once; HTTP/1.1 with the body in two pieces 50
    // ms apart; the blank line split between "\r" and "\n"; blank lines inside the body; bare LF
    // line ends. Each must give two rows.
    const std::vector<std::vector<ReplyPiece>> replies = {
        {{0ms, ok(line + line)}},
        {{0ms, "HTTP/1.1 200 OK\r\nA: b\r\n\r\n"}, {50ms, line}, {50ms, line}},
        {{0ms, "HTTP/1.0 200 OK\r\nA: b\r\n\r"}, {30ms, "\n" + line + line}},
        {{0ms, "HTTP/1.0 200 OK\r\nA: b\r\n\r\n" + line + "\n\n" + line}},
        {{0ms, "HTTP/1.0 200 OK\n\n" + line + line}},
    };
    FakeMaster fake(replies);
    lobby::LobbyTimings timings;
    timings.pingTimeoutMs = 50;
    start(master(fake.port()), 0, timings);
    for (std::size_t i = 0; i < replies.size(); ++i) {
        SCOPED_TRACE(i);
        // The first refresh starts by itself; each later reply needs a new request.
        if (i > 0)
            refreshAgain();
        ASSERT_TRUE(fake.waitForRequests(i + 1));
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(model.rows.size(), 2u);
        EXPECT_EQ(model.rows[1][lobby::name], "Whole");
    }
}

// A failing master on the second refresh: an error line, the rows of the
// first stay and are pinged again.
TEST_F(UpdateThreadTest, FailingMasterKeepsTheRowsAndPingsThemAgain)
{
    FakeMaster pingTarget("");
    const std::string good = ok("127.0.0.1:" + std::to_string(pingTarget.port()) + ";Kept;0;0;4;8\n");
    struct Case {
        std::string name;
        std::vector<ReplyPiece> reply;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"no blank line", {{0ms, "HTTP/1.0 200 OK\r\nA: b\r\n"}}, "no body"},
        {"status 500", {{0ms, "HTTP/1.0 500 Oops\r\n\r\n127.0.0.1:1;Bad;0;0;4;8\n"}}, "no HTTP 200"},
        {"300 KiB", {{0ms, ok(std::string(300 * 1024, 'x'))}}, "reply too large"},
        {"cut before the blank line", {{0ms, "HTTP/1.0 200 OK\r\nConte"}}, "no body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base::resetPeerLog(); // each case's master lines count alone
        // The first request gets the good list and the second the failing reply.
        FakeMaster fake(std::vector<std::vector<ReplyPiece>>{{{0ms, good}}, c.reply});
        start(master(fake.port()), 0);
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(model.rows.size(), 1u);
        // Clearing the ping means a non-empty ping after the failed refresh proves the kept row
        // was pinged again.
        model.rows[0][lobby::ping].clear();
        testing::internal::CaptureStdout();
        refreshAgain();
        ASSERT_TRUE(fake.waitForRequests(2));
        ASSERT_TRUE(waitIdle());
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("Error while connecting to Floeclash Master Server: " + c.reason +
                           "\nRefreshing serverlist done!\n"),
                  std::string::npos)
            << log;
        ASSERT_EQ(model.rows.size(), 1u);
        EXPECT_EQ(model.rows[0][lobby::name], "Kept");
        EXPECT_FALSE(model.rows[0][lobby::ping].empty());
        stopAndJoin();
        // start() replaces the runnable and the thread of the joined case, and a fresh model
        // starts the next case's counts at zero.
        model = ListModel();
    }
}

TEST_F(UpdateThreadTest, UnreachableMastersCostTheirTimeOutsAtMost)
{
    struct Case {
        std::string name;
        std::unique_ptr<FakeMaster> fake;
        std::string reason;
        std::chrono::milliseconds least;
        std::chrono::milliseconds most;
    };
    std::vector<Case> cases;
    // The bounds expect a refused connect to fail within 0.5 s, a master that accepts but never
    // replies near 5 s, and a connect stuck on a full backlog near 3 s.
    cases.push_back({"refused", nullptr, "Connection refused", 0ms, 500ms});
    cases.push_back({"silent", std::make_unique<FakeMaster>(FakeMaster::Behaviour::Silent), "timed out", 4900ms, 5600ms});
    cases.push_back(
        {"full backlog", std::make_unique<FakeMaster>(FakeMaster::Behaviour::FullBacklog), "timed out", 2900ms, 3600ms});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        const auto begin = std::chrono::steady_clock::now();
        // The refused case has no fake, so it aims at a closed port.
        start(master(c.fake ? c.fake->port() : closedPort()), 0);
        ASSERT_TRUE(waitIdle());
        const auto took = std::chrono::steady_clock::now() - begin;
        stopAndJoin();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("Error while connecting to Floeclash Master Server: " + c.reason + "\n"), std::string::npos)
            << log;
        EXPECT_GE(took, c.least);
        EXPECT_LT(took, c.most);
    }
}

TEST_F(UpdateThreadTest, StopDuringASilentMasterEndsAtOnce)
{
    FakeMaster fake(FakeMaster::Behaviour::Silent);
    start(master(fake.port()), 0);
    ASSERT_TRUE(fake.waitForRequests(1));
    std::this_thread::sleep_for(200ms);
    // Stopping 200 ms into an exchange that never gets a reply must end within 150 ms, so that
    // wait keeps watching for the stop.
    EXPECT_LT(stopAndJoin(), 150ms);
    EXPECT_FALSE(runnable->alive);
}

TEST_F(UpdateThreadTest, DiscoveryListsEachAcceptedServerOnce)
{
    // Responders sit on the fixed ports 3516 to 3518.
    DiscoveryResponder plain(3516, {"VOVUDUZEZEROZOR;LAN Server;1;0;4;8;8738;6;win;1;0"});
    DiscoveryResponder other(3517, {"VOVUDUZEZEROZOR;Other;0;0;4;8;4000;6;win;1;0"});
    // Five replies that must all be refused: one with a different first field, one with 5 where
    // the accepted replies have 6, one with too few fields, one with game port 0, and one with a
    // port that is not a number.
    DiscoveryResponder bad(3518, {"VOVUDUZEZEROZOX;A;0;0;4;8;4001;6;win;1;0", "VOVUDUZEZEROZOR;B;0;0;4;8;4002;5;w;1;0",
                                  "VOVUDUZEZEROZOR;C;0;0;4;8;4003", "VOVUDUZEZEROZOR;D;0;0;4;8;0;6;w;1;0",
                                  "VOVUDUZEZEROZOR;E;0;0;4;8;abc;6;w;1;0"});
    lobby::LobbySettings settings; // no master: local whatever the mode says
    settings.broadcast = "127.255.255.255";
    lobby::LobbyTimings timings;
    timings.pingTimeoutMs = 100;
    testing::internal::CaptureStdout();
    start(settings, 0, timings);
    ASSERT_TRUE(waitIdle());
    const std::string log = testing::internal::GetCapturedStdout();
    // One refresh sends eight discovery requests to port 3516.
    EXPECT_EQ(plain.requests(), 8);
    ASSERT_EQ(model.rows.size(), 2u);
    // The two answer at the same time: either may come first.
    std::sort(model.rows.begin(), model.rows.end());
    EXPECT_EQ(model.rows[0][lobby::name], "LAN Server");
    // With game port 8738 the row shows the address alone, while port 4000 is added to the
    // address.
    EXPECT_EQ(model.rows[0][lobby::ip], "127.0.0.1");
    EXPECT_EQ(model.rows[0][lobby::ping], "999"); // nothing listens on 8738
    EXPECT_EQ(model.rows[1][lobby::ip], "127.0.0.1:4000");
    EXPECT_EQ(model.rows[1][lobby::ping], "999");
    EXPECT_NE(log.find("Pinging: 127.0.0.1 - Port: 8738\n"), std::string::npos) << log;
}

TEST_F(UpdateThreadTest, DiscoveryPingsAListeningServer)
{
    // A game port that listens: the ping is its connect time.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // A listener on 8738 makes the discovered server's ping connect; the bind assertion fails if
    // that port is taken.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(8738);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    DiscoveryResponder plain(3516, {"VOVUDUZEZEROZOR;LAN Server;1;0;4;8;8738;6;win;1;0"});
    lobby::LobbySettings settings;
    settings.broadcast = "127.255.255.255";
    start(settings, 1);
    ASSERT_TRUE(waitIdle());
    ::close(listener);
    ASSERT_EQ(model.rows.size(), 1u);
    EXPECT_LT(std::stoi(model.rows[0][lobby::ping]), 999);
}

TEST_F(UpdateThreadTest, DiscoveryWithoutItsPortsOrRouteEndsEmpty)
{
    DiscoveryResponder plain(3516, {"VOVUDUZEZEROZOR;LAN Server;1;0;4;8;8738;6;win;1;0"});
    struct Case {
        std::string name;
        std::string broadcast;
        bool holdReplyPort;
    };
    for (const Case& c : {Case{"reply port held", "127.255.255.255", true},
                          Case{"no route to the broadcast address", "255.255.255.255", false}}) {
        SCOPED_TRACE(c.name);
        net::UdpSocket holder;
        if (c.holdReplyPort) {
            ASSERT_TRUE(holder.bind(3515));
        }
        lobby::LobbySettings settings;
        settings.broadcast = c.broadcast;
        testing::internal::CaptureStdout();
        start(settings, 1);
        ASSERT_TRUE(waitIdle(1s));
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(model.rows.empty());
        EXPECT_EQ(model.clears, 1);
        EXPECT_NE(log.find("Refreshing serverlist done!\n"), std::string::npos) << log;
        stopAndJoin();
        // Draining the clear that comes when the thread ends keeps it out of the next case, whose
        // clears must count 1.
        model.apply(shared);
        model = ListModel();
    }
}

TEST_F(UpdateThreadTest, StopWhileListeningEndsQuickly)
{
    lobby::LobbySettings settings;
    settings.broadcast = "127.255.255.255";
    // In mode 1 with no master and no responder, the refresh is still waiting for discovery
    // replies 300 ms later, and a stop must end it within 250 ms.
    start(settings, 1);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(runnable->refreshRequested);
    EXPECT_LT(stopAndJoin(), 250ms);
}

TEST_F(UpdateThreadTest, PingOfAFullBacklogTimesOut)
{
    FakeMaster full(FakeMaster::Behaviour::FullBacklog);
    FakeMaster fake(ok("127.0.0.1:" + std::to_string(full.port()) + ";Full;0;0;4;8\n"));
    testing::internal::CaptureStdout();
    start(master(fake.port()), 0);
    ASSERT_TRUE(fake.waitForRequests(1));
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitIdle());
    const auto took = std::chrono::steady_clock::now() - begin;
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(model.rows.size(), 1u);
    EXPECT_EQ(model.rows[0][lobby::ping], "999");
    EXPECT_NE(log.find("Error while pinging Host: timed out\n"), std::string::npos) << log;
    // A port whose backlog is full never completes a connect, so the ping runs its whole time-out,
    // measured here at about 2 s.
    EXPECT_GE(took, 1900ms);
    EXPECT_LT(took, 2600ms);
}

// Servers that never answer, on a clock the test moves: a ping's connect
// waits until its time-out has passed on that clock, then fails as the real
// one does ("timed out"), or at once with "stopped" when the thread stops.
class SilentServers {
public:
    // The clock is shared with the thread under test through base::ScopedClock, so deadlines here
    // and in the thread read the same time.
    explicit SilentServers(base::ManualClock& clock) : clock_(clock) {}

    // Works out its deadline on the test's clock, counts itself as started and waiting, and
    // records the most connects ever waiting at once. It never succeeds: each call ends by
    // throwing.
    void connect(const std::string&, const std::string&, int timeoutMs, const std::function<bool()>& keepGoing)
    {
        std::unique_lock lock(mutex_);
        const std::uint64_t until = clock_.nowMs() + static_cast<std::uint64_t>(timeoutMs);
        ++started_;
        peak_ = std::max(peak_, ++waiting_);
        // The 10 ms slices re-check keepGoing even without a notify, since stopping the thread
        // does not signal moved_.
        while (clock_.nowMs() < until && keepGoing())
            moved_.wait_for(lock, 10ms);
        --waiting_;
        // The reason is chosen after the wait: "stopped" if the thread stopped, otherwise "timed
        // out".
        throw net::Error(keepGoing() ? "timed out" : "stopped");
    }
    // Until the connects started and waiting have stayed the same for 50 ms.
    void settle()
    {
        // started_ * 1000 + waiting_ folds both counts into one number that changes if either
        // does, as long as fewer than 1000 wait. Five unchanged checks 10 ms apart end the loop.
        int seen = -1;
        for (int quiet = 0; quiet < 5;) {
            std::this_thread::sleep_for(10ms);
            std::lock_guard lock(mutex_);
            const int now = started_ * 1000 + waiting_;
            quiet = now == seen ? quiet + 1 : 0;
            seen = now;
        }
    }
    void advance(std::uint64_t ms)
    {
        {
            std::lock_guard lock(mutex_);
            // Moving the clock under the mutex means a connect re-checking its deadline under the
            // same mutex sees the new time once notified.
            clock_.advance(ms);
        }
        moved_.notify_all();
    }
    int started()
    {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int peak()
    {
        std::lock_guard lock(mutex_);
        return peak_;
    }

private:
    base::ManualClock& clock_;
    std::mutex mutex_;
    std::condition_variable moved_;
    int started_ = 0;
    int waiting_ = 0;
    int peak_ = 0;
};

// 256 listed servers that never answer, each pinged for its 2 s: 16 at a
// time, the refresh ends (and [Refresh] is back) within 40 s of clock time.
TEST_F(UpdateThreadTest, SilentServersArePingedSixteenAtATime)
{
    base::ManualClock clock;
    base::ScopedClock useClock(clock);
    SilentServers servers(clock);
    std::string body;
    for (int i = 0; i < 256; ++i)
        body += "127.1." + std::to_string(i / 200) + "." + std::to_string(1 + i % 200) + ";S" + std::to_string(i) +
                ";0;0;4;8\n";
    FakeMaster fake(ok(body));
    testing::internal::CaptureStdout();
    start(master(fake.port()), 0, {}, [&](const std::string& host, const std::string& port, int timeoutMs,
                                          const std::function<bool()>& keepGoing) {
        servers.connect(host, port, timeoutMs, keepGoing);
    });
    ASSERT_TRUE(fake.waitForRequests(1));
    // Waiting for the first connect makes pingsBegin mark the start of pinging, not of the master
    // exchange.
    while (servers.started() == 0 && runnable->refreshRequested)
        std::this_thread::sleep_for(5ms);
    const std::uint64_t pingsBegin = clock.nowMs();
    // Each round lets the connects settle, then moves the clock 2000 ms, which releases every
    // waiting ping. 256 pings, 16 at a time, take 16 rounds, so 32 s, within the 40 s bound; the
    // 60 s cap ends the loop if the refresh never does.
    for (servers.settle(); shared.refreshRunning && clock.nowMs() - pingsBegin < 60000; servers.settle())
        servers.advance(2000);
    const std::uint64_t took = clock.nowMs() - pingsBegin;
    ASSERT_TRUE(waitIdle());
    testing::internal::GetCapturedStdout();

    EXPECT_LE(took, 40000u);
    EXPECT_FALSE(shared.refreshRunning);
    EXPECT_EQ(servers.started(), 256);
    // A peak of 16 means no more than 16 pings ever waited at once.
    EXPECT_EQ(servers.peak(), 16);
    ASSERT_EQ(model.rows.size(), 256u);
    EXPECT_EQ(model.pings, 256);
    for (const ServerRow& row : model.rows)
        EXPECT_EQ(row[lobby::ping], "999") << row[lobby::name];
}

// Name lookups that never end, on a clock the test moves: the master's
// request is given up when its exchange time has passed, a ping when its
// time-out has, each as a failure of the lookup; neither waits longer, nor
// for the name service.
TEST_F(UpdateThreadTest, MasterRequestsAndPingsWhoseLookupsNeverEndAreGivenUpAtTheirDeadlines)
{
    base::ManualClock clock;
    base::ScopedClock useClock(clock);
    // Lookups through this name service never finish, so only the thread's own deadlines can end
    // them.
    testing_support::HeldNameService names;
    FakeMaster fake(ok("held.example:1;Held;0;0;4;8\n"));
    const lobby::LobbyTimings timings;
    struct Case {
        std::string name;
        std::string masterHost;
        int deadlineMs;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"master", "master.example", timings.masterExchangeTimeoutMs,
         "Error while connecting to Floeclash Master Server: Cannot resolve \"master.example\": timed out\n"},
        {"ping", "127.0.0.1", timings.pingTimeoutMs,
         "Error while pinging Host: Cannot resolve \"held.example\": timed out\n"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        lobby::LobbySettings settings = master(fake.port());
        settings.masterHost = c.masterHost;
        testing::internal::CaptureStdout();
        start(settings, 0, timings);
        // Each case adds one held lookup to those of the cases before.
        const bool held = names.waitForStarted(static_cast<int>(i) + 1);
        bool endedEarly = false;
        bool ended = false;
        if (held) {
            // Moving the clock to one millisecond short of the deadline and waiting 200 ms real
            // time checks that nothing gives up early. The last millisecond must then end the
            // refresh within 5 s.
            clock.advance(static_cast<std::uint64_t>(c.deadlineMs - 1));
            std::this_thread::sleep_for(200ms);
            endedEarly = !runnable->refreshRequested;
            clock.advance(1);
            ended = waitIdle(5s);
        }
        // Stopping and reading the log come before the assertions, so a failed case still ends its
        // capture and joins its thread.
        stopAndJoin();
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(held) << log;
        EXPECT_FALSE(endedEarly) << log;
        EXPECT_TRUE(ended) << log;
        EXPECT_NE(log.find(c.error), std::string::npos) << log;
        // No held lookup ever finished, so the thread gave up without waiting for the name
        // service.
        EXPECT_EQ(names.finished(), 0);
    }
}

// Whatever a ping throws ends only its pinger, with a line that says so.
TEST_F(UpdateThreadTest, APingThatThrowsAnythingEndsOnlyItsPinger)
{
    FakeMaster fake(ok("127.0.0.1:1;A;0;0;4;8\n127.0.0.1:2;B;0;0;4;8\n127.0.0.1:3;C;0;0;4;8\n"));
    testing::internal::CaptureStdout();
    // Throwing an int rather than net::Error is logged as "unknown"; the thread stays alive and
    // all three rows stay listed.
    start(master(fake.port()), 0, {}, [](const std::string&, const std::string&, int, const std::function<bool()>&) {
        throw 7;
    });
    ASSERT_TRUE(waitIdle());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("cLobbyUpdateThread: unexpected error while pinging: unknown\n"), std::string::npos) << log;
    EXPECT_TRUE(runnable->alive);
    EXPECT_EQ(model.rows.size(), 3u);
}

} // namespace
