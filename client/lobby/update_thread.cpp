/*
 * Runs the lobby's background refresh: loop waits for a requested refresh, refreshServerList
 * fetches the list from the master over HTTP or by UDP broadcast discovery, then pingAll connects
 * to every listed address in parallel. Results travel as ListUpdate entries appended to
 * shared_.listUpdates under shared_.listMutex, which the scene drains. rows_ holds the addresses
 * in the order their addRow updates were queued, and ping updates name rows by that position. A
 * mode change during a refresh is counted so the refresh repeats instead of ending.
 */
#include "client/lobby/update_thread.h"

#include <ClanLib/core.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <system_error>
#include <thread>

#include "base/clock.h"
#include "base/log.h"
#include "base/peer_log.h"
#include "client/login/server_address.h"
#include "net/http_client.h"
#include "net/session.h"
#include "net/stream_connect.h"
#include "net/udp_socket.h"

namespace lobby {
namespace {

constexpr std::size_t maxDatagramBytes = 65536;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void logMasterError(const std::string& master, const std::string& reason)
{
    // The peer-tagged line names the master; the second line keeps the usual end-of-refresh
    // message even on failure.
    base::logPeerf(master, "Error while connecting to Floeclash Master Server: %s\n", base::printable(reason).c_str());
    base::logText("Refreshing serverlist done!\n");
}

} // namespace

cLobbyUpdateThread::cLobbyUpdateThread(LobbyShared& shared, LobbySettings settings, LobbyTimings timings,
                                       PingConnect connect)
    : shared_(shared), settings_(std::move(settings)), timings_(timings), connect_(std::move(connect))
{
}

std::string cLobbyUpdateThread::listRequest(const std::string& masterHost)
{
    return "GET /cgi-bin/RERIVODE.PL?list&v=" + std::to_string(ownVersion) + " HTTP/1.0\r\nHost: " + masterHost +
           "\r\nUser-Agent: FLOECLASH/1.0 (" + masterHost + ")\r\nAccept: */*;\r\n\r\n";
}

void cLobbyUpdateThread::run()
{
    // Nothing escapes the thread; whatever ended the loop, the closing updates below still run.
    try {
        loop();
    } catch (const CL_Error& error) {
        base::logf("cLobbyUpdateThread: unexpected error: %s\n", base::printable(error.message).c_str());
    } catch (const std::exception& error) {
        base::logf("cLobbyUpdateThread: unexpected error: %s\n", base::printable(error.what()).c_str());
    } catch (...) {
        base::logf("cLobbyUpdateThread: unexpected error: %s\n", "unknown");
    }
    rows_.clear();
    {
        std::lock_guard lock(shared_.listMutex);
        // A default ListUpdate, the same kind queued before each new list, so the scene gets one
        // after the thread ends too.
        shared_.listUpdates.push_back(ListUpdate{});
    }
    shared_.refreshRunning = false;
    base::logText("Lobby Update Thread finished!\n");
    // Cleared last, after the final update is queued and refreshRunning is reset.
    alive = false;
}

void cLobbyUpdateThread::loop()
{
    base::logText("Lobby Update Thread running...\n");
    while (running) {
        if (refreshRequested) {
            shared_.refreshRunning = true;
            refreshServerList();
            pingAll();
            finishRefresh();
        }
        // Up to idlePolls naps of 10 ms, ended early by stop() or a new refresh request.
        for (int i = 0; i < timings_.idlePolls && running && !refreshRequested; ++i)
            sleepMs(10);
    }
}

void cLobbyUpdateThread::finishRefresh()
{
    std::lock_guard lock(shared_.listMutex);
    // A mode change arrived after refreshServerList took its snapshot: refreshRequested stays set,
    // so loop refreshes again in the new mode. Checking under the lock keeps changeMode's
    // increment from slipping in between.
    if (modeChanges_ != modeChangesSeen_)
        return;
    shared_.refreshRunning = false;
    refreshRequested = false;
}

void cLobbyUpdateThread::stop()
{
    if (running) {
        base::logText("Lobby Update Thread stopping...\n");
        // Only clears the flag; loop and every carryOn() check notice it.
        running = false;
    }
}

void cLobbyUpdateThread::requestRefresh()
{
    if (!refreshRequested) {
        base::logText("Lobby Update Thread updating...\n");
        // A request made while one is pending adds nothing.
        refreshRequested = true;
    }
}

void cLobbyUpdateThread::changeMode(int mode)
{
    {
        std::lock_guard lock(shared_.listMutex);
        shared_.lobbyMode = mode;
        // The counter, not refreshRequested, marks the change, because the flag may already be set
        // by the running refresh.
        ++modeChanges_;
    }
    requestRefresh();
}

bool cLobbyUpdateThread::queue(ListUpdate update)
{
    std::lock_guard lock(shared_.listMutex);
    // The check and the append share the lock; false tells the caller to abandon its work.
    if (!carryOn())
        return false;
    shared_.listUpdates.push_back(std::move(update));
    return true;
}

bool cLobbyUpdateThread::addRow(const ServerRow& row)
{
    // Rows past maxRows are dropped, yet true lets the caller keep reading.
    if (rows_.size() >= maxRows)
        return true;
    ListUpdate update;
    update.kind = ListUpdate::Kind::addRow;
    update.row = row;
    if (!queue(std::move(update)))
        return false;
    // Recorded only once queued, so rows_[i] stays the row of the i-th addRow update since the
    // last reset.
    rows_.push_back(row[ip]);
    return true;
}

void cLobbyUpdateThread::refreshServerList()
{
    base::logText("Refreshing serverlist...\n");
    int mode = 0;
    {
        std::lock_guard lock(shared_.listMutex);
        mode = shared_.lobbyMode;
        // The snapshot finishRefresh compares against.
        modeChangesSeen_ = modeChanges_;
    }
    // Mode 0 with a master host uses the master; any other mode, or no master, uses discovery.
    if (mode == 0 && !settings_.masterHost.empty()) {
        listSource_ = settings_.masterHost;
        refreshFromMaster();
    } else {
        listSource_.clear();
        refreshByDiscovery();
    }
}

void cLobbyUpdateThread::refreshFromMaster()
{
    net::HttpLimits limits;
    limits.connectTimeoutMs = timings_.masterConnectTimeoutMs;
    limits.exchangeTimeoutMs = timings_.masterExchangeTimeoutMs;
    limits.maxReplyBytes = timings_.masterMaxReplyBytes;
    // Lets the exchange give up as soon as the thread stops or the refresh is abandoned.
    limits.keepGoing = [this] { return carryOn(); };
    net::HttpReply reply;
    try {
        reply = net::httpExchange(settings_.masterHost, static_cast<std::uint16_t>(settings_.masterPort),
                                  listRequest(settings_.masterHost), limits);
    } catch (const net::Error& error) {
        // Errors seen while stopping are not logged.
        if (carryOn())
            logMasterError(settings_.masterHost, error.what());
        return;
    }
    if (!carryOn())
        return;
    if (reply.overLimit)
        return logMasterError(settings_.masterHost, "reply too large");
    if (!net::isHttpOk(reply.bytes))
        return logMasterError(settings_.masterHost, "no HTTP 200");
    const std::optional<std::string_view> body = net::httpOkBody(reply.bytes);
    if (!body)
        return logMasterError(settings_.masterHost, "no body");
    // The list is reset only after a good reply; on any failure above rows_ keeps the previous
    // addresses, which pingAll pings again.
    if (!queue(ListUpdate{}))
        return;
    rows_.clear();
    std::string text;
    text.reserve(body->size());
    // Removes every CR so "\r\n" line ends split on '\n' alone.
    for (const char c : *body) {
        if (c != '\r')
            text += c;
    }
    for (const std::string_view line : splitFields(text, '\n')) {
        if (!carryOn())
            return;
        if (!line.empty())
            takeListLine(line);
    }
    base::logText("Refreshing serverlist done!\n");
}

void cLobbyUpdateThread::takeListLine(std::string_view text)
{
    const ListLine line = readListLine(text);
    switch (line.kind) {
    case ListLine::Kind::newestVersion:
        shared_.newerVersion = line.newestVersion > ownVersion;
        break;
    case ListLine::Kind::chat: {
        {
            std::lock_guard lock(shared_.listMutex);
            shared_.chat = line.chat;
            shared_.chatSet = true;
        }
        base::logPeerf(settings_.masterHost,
                   "Got IRC Connection Infos -> Server: %s - Port: %s - Channel: %s - NickPrefix: %s - MaxNicklen = "
                   "%d\n",
                   base::printable(line.chat.server).c_str(), base::printable(line.chat.port).c_str(),
                   base::printable(line.chat.channel).c_str(), base::printable(line.chat.nickPrefix).c_str(),
                   line.chat.maxNickLength);
        // Stored after the settings, with release order, so a reader that loads it with acquire
        // also sees them.
        shared_.startChat.store(true, std::memory_order_release);
        break;
    }
    case ListLine::Kind::server:
        // A false return means carryOn() has failed, which the loop in refreshFromMaster checks
        // before the next line.
        addRow(line.row);
        break;
    case ListLine::Kind::ignored:
        break;
    }
}

void cLobbyUpdateThread::refreshByDiscovery()
{
    // The list is reset even when no socket can be made, so a failed discovery shows no rows.
    if (!queue(ListUpdate{}))
        return;
    rows_.clear();
    try {
        net::UdpSocket receiver;
        net::UdpSocket sender;
        sender.enableBroadcast();
        const std::optional<net::UdpEndpoint> broadcast = net::UdpEndpoint::parse(settings_.broadcast, 0);
        // An unparsable broadcast address or a failed bind sends nothing and lists nothing.
        if (broadcast && receiver.bind(timings_.discoveryReplyPort)) {
            std::set<std::string> listed;
            for (int cycle = 0; cycle < timings_.discoveryCycles && carryOn(); ++cycle) {
                bool sent = true;
                // "hello" goes to discoveryPortCount consecutive ports, e.g. first 4000 and count
                // 3 give 4000, 4001, 4002; a failed send ends the whole discovery.
                for (int i = 0; i < timings_.discoveryPortCount && sent; ++i) {
                    net::UdpEndpoint to = *broadcast;
                    to.port = static_cast<std::uint16_t>(timings_.firstDiscoveryPort + i);
                    sent = sender.sendTo(to, "hello");
                }
                if (!sent)
                    break;
                const std::uint64_t start = base::nowMs();
                // Each cycle listens for discoveryListenMs, napping 3 ms between receives.
                while (carryOn() && base::nowMs() - start < static_cast<std::uint64_t>(timings_.discoveryListenMs)) {
                    if (std::optional<net::Datagram> datagram = receiver.receive(maxDatagramBytes)) {
                        const std::optional<ServerRow> row =
                            readDiscoveryReply(datagram->bytes, datagram->from.addressText());
                        // `listed` drops replies whose IP text was already seen in any cycle; a
                        // failed queue ends this cycle's listening.
                        if (row && listed.insert((*row)[ip]).second && !addRow(*row))
                            break;
                    }
                    sleepMs(3);
                }
            }
        }
    } catch (const net::Error&) {
        // A socket that cannot be made ends the discovery; what was found stays.
    }
    if (carryOn())
        base::logText("Refreshing serverlist done!\n");
}

void cLobbyUpdateThread::pingAll()
{
    const std::size_t count = rows_.size();
    // Threads share the work by taking the next position from this counter, so each row is pinged
    // once.
    std::atomic<std::size_t> next{0};
    // Exceptions are caught inside, since one escaping a std::thread would call std::terminate.
    const auto pingNext = [&] {
        try {
            for (std::size_t position = next++; position < count && carryOn(); position = next++)
                pingServer(position);
        } catch (const std::exception& error) {
            base::logf("cLobbyUpdateThread: unexpected error while pinging: %s\n", base::printable(error.what()).c_str());
        } catch (...) {
            base::logf("cLobbyUpdateThread: unexpected error while pinging: %s\n", "unknown");
        }
    };
    std::vector<std::thread> pingers;
    // Room for all of them first: only starting a thread may fail below, and
    // nothing leaves this function while a pinger runs.
    pingers.reserve(pingsAtOnce);
    // Starts at 1 because the calling thread pings too: 10 rows with pingsAtOnce 4 start 3 extra
    // threads; zero or one row starts none.
    for (std::size_t i = 1; i < std::min(count, pingsAtOnce); ++i) {
        try {
            pingers.emplace_back(pingNext);
        } catch (const std::system_error& error) {
            // Fewer threads ping more servers each.
            base::logf("Pinging with %zu threads: %s\n", i, error.what());
            break;
        }
    }
    pingNext();
    // Joined before returning, as pingNext captures locals by reference.
    for (std::thread& pinger : pingers)
        pinger.join();
}

void cLobbyUpdateThread::pingServer(std::size_t position)
{
    if (position >= rows_.size())
        return;
    std::vector<std::string_view> parts;
    // Empty parts are dropped, so ":1234" reads as host "1234" with the default port.
    for (const std::string_view part : splitFields(rows_[position], ':')) {
        if (!part.empty())
            parts.push_back(part);
    }
    const std::string host = parts.empty() ? std::string() : std::string(parts[0]);
    const std::string port = parts.size() > 1 ? std::string(parts[1]) : std::string(defaultGamePort);
    // The rows came from the master server, or each from its own host.
    const std::string& source = listSource_.empty() ? host : listSource_;
    base::logPeerf(source, "Pinging: %s - Port: %s\n", base::printable(host).c_str(), base::printable(port).c_str());
    ListUpdate update;
    update.kind = ListUpdate::Kind::setPing;
    update.position = position;
    try {
        const std::uint64_t start = base::nowMs();
        const std::function<bool()> keepGoing = [this] { return carryOn(); };
        if (connect_)
            connect_(host, port, timings_.pingTimeoutMs, keepGoing);
        else
            net::connectStream(host, port, timings_.pingTimeoutMs, net::Deadline(timings_.pingTimeoutMs), keepGoing,
                               net::LookupShare::background);
        // The ping is the whole connect time in milliseconds, name lookup included when
        // connectStream does one.
        update.ping = std::to_string(base::nowMs() - start);
    } catch (const net::Error& error) {
        // A ping cut short by stopping queues nothing; other failures show "999".
        if (!carryOn())
            return;
        base::logPeerf(source, "Error while pinging Host: %s\n", base::printable(error.what()).c_str());
        update.ping = "999";
    }
    queue(std::move(update));
}

} // namespace lobby
