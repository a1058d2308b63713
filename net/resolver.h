#pragma once
// Looking up a host name on a thread of its own, so that connecting never
// waits for the name service. The session polls wakeFd() and takes the
// result once it is readable.
#include "net/socket_util.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace net {

// host, port -> addresses; throws net::Error when the name cannot be resolved.
using NameLookup = std::function<std::vector<sock::Address>(const std::string& host, const std::string& port)>;

// Whose lookup it is. Foreground: one the player asked for (a login, the
// master server, the chat server). Background: one of many a survey starts
// (the lobby's pings of its listed servers), which the name service of a
// hostile list may hold for good; they have a share of threads of their own,
// below the program's bound, so that they can never take the player's.
enum class LookupShare { foreground, background };

class PendingLookup {
public:
    // Lookup threads that may run at once, of both shares together; threads
    // stuck for good are therefore never more than this, whatever the name
    // service does.
    static constexpr int maxRunning = 64;
    // Of which the background share may have at most this many. A foreground
    // lookup that nobody waits for any more moves its thread over to it while
    // it has room, so that it no longer counts against the player's own.
    static constexpr int backgroundShare = 32;

    // Starts looking up host:port with the current NameLookup. With its share's
    // threads all busy, it waits for one of them to become free, first come
    // first served; it is never refused. The lookup is the caller's while the
    // returned handle lives: a waiting lookup whose handle has ended is dropped
    // without being looked up, a running one is left to end on its own.
    static std::shared_ptr<PendingLookup> start(const std::string& host, const std::string& port,
                                                LookupShare share = LookupShare::foreground);
    // Lookup threads that have not ended yet: of both shares, or of one.
    static int running();
    static int running(LookupShare share);
    ~PendingLookup();
    PendingLookup(const PendingLookup&) = delete;
    PendingLookup& operator=(const PendingLookup&) = delete;

    // Readable once the lookup has ended.
    int wakeFd() const { return wakeFd_; }
    // True once ended; then `addresses` holds the result, or is empty and
    // `error` says why.
    bool take(std::vector<sock::Address>& addresses, std::string& error);

private:
    PendingLookup(std::string host, std::string port, NameLookup lookup);
    // Runs the lookup on the calling thread and finishes with its result.
    void run();
    void finish(std::vector<sock::Address> addresses, std::string error);
    // Starts a thread for a lookup already counted in its share; when none
    // can be started, takes it out of the count and fails it.
    static void launch(const std::shared_ptr<PendingLookup>& lookup);
    // A lookup thread's body: this lookup, then every one that waits in the
    // share the thread counts in, until none does.
    static void serve(std::shared_ptr<PendingLookup> job);
    // After `done` ended on its thread: the share's next waiting lookup for
    // that thread, or none, which ends the thread and its count.
    static std::shared_ptr<PendingLookup> next(PendingLookup& done);
    // The caller's handle has ended.
    void abandon() noexcept;

    const std::string host_;
    const std::string port_;
    const NameLookup lookup_;
    // Guarded by the shares' mutex: whether a thread runs this lookup now,
    // and which share that thread counts in.
    bool onThread_ = false;
    LookupShare countedIn_ = LookupShare::foreground;
    int wakeFd_ = -1;
    std::mutex mutex_;
    bool done_ = false;
    std::vector<sock::Address> addresses_;
    std::string error_;
};

// Tests replace the name service for the lifetime of this object. A lookup
// keeps the function it started with.
class ScopedNameLookup {
public:
    explicit ScopedNameLookup(NameLookup replacement);
    ~ScopedNameLookup();
    ScopedNameLookup(const ScopedNameLookup&) = delete;
    ScopedNameLookup& operator=(const ScopedNameLookup&) = delete;

private:
    NameLookup previous_;
};

} // namespace net
