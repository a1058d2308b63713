#pragma once
// The announcer of a running server, on its own thread: it answers the
// lobbies' local-network discovery and, in public mode, keeps the server on
// the master server's list. It reads nothing of the server but the snapshots
// the server publishes.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "base/clock.h"
#include "net/udp_socket.h"
#include "protocol/announcer_info.h"
#include "server/announcer/announcer_rate_limit.h"

struct cAnnouncerTimings {
    int startDelayMs = 1000;                  // before the first announcement and before binding
    int passLimitMs = 5000;                   // a pass of answering discovery, between master checks
    int idlePassMs = 3000;                    // a pass without a discovery port
    std::uint64_t renewalIntervalMs = 300000; // renew at least this often
    int masterConnectTimeoutMs = 3000;
    int masterExchangeTimeoutMs = 5000;
};

struct cAnnouncerSetup {
    cAnnouncerTimings timings;
    base::Clock* clock = nullptr; // null: the program's clock
    // Tests of other parts of the server switch discovery off, so that they
    // never take the fixed discovery ports.
    bool discovery = true;
    std::uint16_t firstDiscoveryPort = 3516; // the first free one of the next
    int discoveryPortCount = 10;             // ... this many ports answers
    std::uint16_t replyPort = 3515;          // where the lobby listens
};

class cServerAnnouncer {
public:
    explicit cServerAnnouncer(cAnnouncerSetup setup = {});
    ~cServerAnnouncer();
    cServerAnnouncer(const cServerAnnouncer&) = delete;
    cServerAnnouncer& operator=(const cServerAnnouncer&) = delete;

    // The thread body; returns after requestStop (having withdrawn a public
    // announcement). Never throws.
    void run();
    bool isRunning() const { return running; }
    // Ends the thread's waits at once.
    void requestStop();

    // Stores a copy of the server's state for the thread. Main thread.
    void publish(const cAnnounceInfo& state);

    // One announce (disconnect false) or de-announce request with the given
    // counts. Returns the master's result (masterResult), 0 on any failure,
    // and 255 without sending anything when the server is not public or no
    // master server is set.
    std::uint8_t sendToMasterServer(std::uint8_t players, std::uint8_t spectators, bool disconnect);

    // The discovery port while bound, else 0.
    std::uint16_t boundPort() const { return boundPort_; }

private:
    void serve();
    // Waits for `ms` or a stop request; answers whether the thread should go on.
    bool sleepWhileRunning(int ms);
    // Waits up to `ms` for a stop request or, when `socket` is set, for a
    // datagram; answers whether a datagram is waiting.
    bool waitFor(int ms, bool socket);
    void bindDiscoveryPort();
    void servePass(const cAnnounceInfo& state);
    // Answers every datagram waiting on the socket (bounded per call).
    void answerWaitingDatagrams(const cAnnounceInfo& state);
    void announce(const cAnnounceInfo& state);
    void withdraw(const cAnnounceInfo& state);
    cAnnounceInfo snapshot() const;
    std::uint64_t now() const;

    std::atomic<bool> runRequested{true};
    std::atomic<bool> running{false};
    std::uint64_t lastAnnounceTime = 0; // the last request to the master server
    cAnnounceInfo info;
    mutable std::mutex infoMutex; // guards info

    const cAnnouncerSetup setup_;
    std::optional<net::UdpSocket> socket_;
    std::atomic<std::uint16_t> boundPort_{0};
    cDiscoveryRateLimit rateLimit_;
    int wakeFd_ = -1; // an eventfd that requestStop signals
};
