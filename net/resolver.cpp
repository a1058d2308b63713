#include "net/resolver.h"

#include "base/log.h"
#include "net/session.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace net {
namespace {

std::mutex lookupMutex;
NameLookup currentLookup = sock::resolve;

NameLookup lookupInUse()
{
    const std::lock_guard lock(lookupMutex);
    return currentLookup;
}

struct Share {
    explicit Share(int most) : limit(most) {}

    const int limit;
    int threads = 0;
    // Lookups waiting for a thread, oldest first; the ones nobody holds any
    // more are skipped, and pruned whenever another one joins.
    std::deque<std::weak_ptr<PendingLookup>> waiting;
};

struct Shares {
    std::mutex mutex;
    Share foreground{PendingLookup::maxRunning - PendingLookup::backgroundShare};
    Share background{PendingLookup::backgroundShare};

    Share& of(LookupShare share) { return share == LookupShare::background ? background : foreground; }
};

// Never destroyed: a detached lookup thread may still finish while the
// program ends.
Shares& shares()
{
    static Shares* const instance = new Shares;
    return *instance;
}

// The next lookup of the share that somebody still waits for; none ends the
// calling thread's service and its count.
std::shared_ptr<PendingLookup> nextWaiting(LookupShare share)
{
    Shares& all = shares();
    const std::lock_guard lock(all.mutex);
    Share& own = all.of(share);
    while (!own.waiting.empty()) {
        std::shared_ptr<PendingLookup> next = own.waiting.front().lock();
        own.waiting.pop_front();
        if (next)
            return next;
    }
    --own.threads;
    return nullptr;
}

std::string lookupFailure(const std::string& host, const std::string& reason)
{
    return "Cannot look up \"" + base::printable(host) + "\": " + base::printable(reason);
}

} // namespace

PendingLookup::PendingLookup(std::string host, std::string port, NameLookup lookup, LookupShare share)
    : host_(std::move(host)), port_(std::move(port)), lookup_(std::move(lookup)), share_(share),
      wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (wakeFd_ < 0)
        throw Error("Cannot look up a host: no event descriptor left");
}

PendingLookup::~PendingLookup() { ::close(wakeFd_); }

std::shared_ptr<PendingLookup> PendingLookup::start(const std::string& host, const std::string& port,
                                                    LookupShare share)
{
    std::shared_ptr<PendingLookup> pending(new PendingLookup(host, port, lookupInUse(), share));
    Shares& all = shares();
    {
        const std::lock_guard lock(all.mutex);
        Share& own = all.of(share);
        if (own.threads >= own.limit) {
            std::erase_if(own.waiting, [](const std::weak_ptr<PendingLookup>& w) { return w.expired(); });
            own.waiting.push_back(pending);
            return pending;
        }
        ++own.threads;
    }
    try {
        // Detached: a name service may take long to answer, and neither a
        // closed connection, a stopped lobby nor the program's end should
        // wait for it. The thread keeps what it touches alive itself.
        std::thread(serve, pending).detach();
    } catch (const std::system_error& e) {
        {
            const std::lock_guard lock(all.mutex);
            --all.of(share).threads;
        }
        pending->finish({}, lookupFailure(host, e.what()));
    }
    return pending;
}

void PendingLookup::serve(std::shared_ptr<PendingLookup> job)
{
    const LookupShare share = job->share_;
    while (job) {
        try {
            job->run();
        } catch (...) {
            // Only reporting a failure can fail here (no memory left): the
            // waiter hears nothing and gives up at its deadline.
        }
        job = nextWaiting(share);
    }
}

void PendingLookup::run()
{
    std::vector<sock::Address> addresses;
    std::string error;
    try {
        addresses = lookup_(host_, port_);
    } catch (const Error& e) {
        error = e.what();
    } catch (const std::exception& e) {
        error = lookupFailure(host_, e.what());
        base::logf("Lookup thread: unexpected error: %s\n", error.c_str());
    } catch (...) {
        error = lookupFailure(host_, "unknown error");
        base::logf("Lookup thread: unexpected error: %s\n", error.c_str());
    }
    finish(std::move(addresses), std::move(error));
}

int PendingLookup::running()
{
    Shares& all = shares();
    const std::lock_guard lock(all.mutex);
    return all.foreground.threads + all.background.threads;
}

int PendingLookup::running(LookupShare share)
{
    Shares& all = shares();
    const std::lock_guard lock(all.mutex);
    return all.of(share).threads;
}

void PendingLookup::finish(std::vector<sock::Address> addresses, std::string error)
{
    {
        const std::lock_guard lock(mutex_);
        addresses_ = std::move(addresses);
        error_ = std::move(error);
        done_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

bool PendingLookup::take(std::vector<sock::Address>& addresses, std::string& error)
{
    const std::lock_guard lock(mutex_);
    if (!done_)
        return false;
    addresses = std::move(addresses_);
    error = std::move(error_);
    return true;
}

ScopedNameLookup::ScopedNameLookup(NameLookup replacement)
{
    const std::lock_guard lock(lookupMutex);
    previous_ = std::move(currentLookup);
    currentLookup = std::move(replacement);
}

ScopedNameLookup::~ScopedNameLookup()
{
    const std::lock_guard lock(lookupMutex);
    currentLookup = std::move(previous_);
}

} // namespace net
