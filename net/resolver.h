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

class PendingLookup {
public:
    // Lookups whose threads may run at once. A lookup nobody waits for any
    // more is left to end on its own; beyond this many, a new one fails at
    // once instead of adding a thread.
    static constexpr int maxRunning = 64;

    // Starts looking up host:port with the current NameLookup.
    static std::shared_ptr<PendingLookup> start(const std::string& host, const std::string& port);
    // Lookup threads that have not ended yet.
    static int running();
    ~PendingLookup();
    PendingLookup(const PendingLookup&) = delete;
    PendingLookup& operator=(const PendingLookup&) = delete;

    // Readable once the lookup has ended.
    int wakeFd() const { return wakeFd_; }
    // True once ended; then `addresses` holds the result, or is empty and
    // `error` says why.
    bool take(std::vector<sock::Address>& addresses, std::string& error);

private:
    PendingLookup();
    void finish(std::vector<sock::Address> addresses, std::string error);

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
