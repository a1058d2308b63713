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

// A lookup waiting for a thread, with its caller's handle.
struct Waiting {
    std::weak_ptr<PendingLookup> handle; // expired once nobody waits for it
    std::shared_ptr<PendingLookup> lookup;
};

struct Share {
    explicit Share(int most) : limit(most) {}

    // The oldest waiting lookup that somebody still waits for, taken off the
    // line with the ones before it that nobody does.
    std::shared_ptr<PendingLookup> takeWaiting()
    {
        while (!waiting.empty()) {
            Waiting first = std::move(waiting.front());
            waiting.pop_front();
            if (!first.handle.expired())
                return std::move(first.lookup);
        }
        return nullptr;
    }

    const int limit;
    int threads = 0;
    // Oldest first; the ones nobody waits for any more are pruned whenever
    // another one joins.
    std::deque<Waiting> waiting;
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

std::string lookupFailure(const std::string& host, const std::string& reason)
{
    return "Cannot look up \"" + base::printable(host) + "\": " + base::printable(reason);
}

} // namespace

PendingLookup::PendingLookup(std::string host, std::string port, NameLookup lookup)
    : host_(std::move(host)), port_(std::move(port)), lookup_(std::move(lookup)),
      wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (wakeFd_ < 0)
        throw Error("Cannot look up a host: no event descriptor left");
}

PendingLookup::~PendingLookup() { ::close(wakeFd_); }

std::shared_ptr<PendingLookup> PendingLookup::start(const std::string& host, const std::string& port,
                                                    LookupShare share)
{
    std::shared_ptr<PendingLookup> lookup(new PendingLookup(host, port, lookupInUse()));
    // The caller's handle; its end tells the lookup that nobody waits for it.
    std::shared_ptr<PendingLookup> handle(lookup.get(), [keep = lookup](PendingLookup*) { keep->abandon(); });
    Shares& all = shares();
    {
        const std::lock_guard lock(all.mutex);
        Share& own = all.of(share);
        if (own.threads >= own.limit) {
            std::erase_if(own.waiting, [](const Waiting& w) { return w.handle.expired(); });
            own.waiting.push_back(Waiting{handle, lookup});
            return handle;
        }
        ++own.threads;
        lookup->onThread_ = true;
        lookup->countedIn_ = share;
    }
    launch(lookup);
    return handle;
}

void PendingLookup::launch(const std::shared_ptr<PendingLookup>& lookup)
{
    try {
        // Detached: a name service may take long to answer, and neither a
        // closed connection, a stopped lobby nor the program's end should
        // wait for it. The thread keeps what it touches alive itself.
        std::thread(serve, lookup).detach();
    } catch (const std::system_error& e) {
        {
            Shares& all = shares();
            const std::lock_guard lock(all.mutex);
            --all.of(lookup->countedIn_).threads;
            lookup->onThread_ = false;
        }
        lookup->finish({}, lookupFailure(lookup->host_, e.what()));
    }
}

void PendingLookup::serve(std::shared_ptr<PendingLookup> job)
{
    while (job) {
        try {
            job->run();
        } catch (...) {
            // Only reporting a failure can fail here (no memory left): the
            // waiter hears nothing and gives up at its deadline.
        }
        job = next(*job);
    }
}

std::shared_ptr<PendingLookup> PendingLookup::next(PendingLookup& done)
{
    Shares& all = shares();
    const std::lock_guard lock(all.mutex);
    done.onThread_ = false;
    const LookupShare share = done.countedIn_;
    Share& own = all.of(share);
    std::shared_ptr<PendingLookup> following = own.takeWaiting();
    if (!following) {
        --own.threads;
        return nullptr;
    }
    following->onThread_ = true;
    following->countedIn_ = share;
    return following;
}

void PendingLookup::abandon() noexcept
{
    std::shared_ptr<PendingLookup> following;
    {
        Shares& all = shares();
        const std::lock_guard lock(all.mutex);
        if (!onThread_ || countedIn_ != LookupShare::foreground || all.background.threads >= all.background.limit)
            return;
        // Its thread now counts in the background share, and the player's
        // share has room for the next lookup that waits in it.
        --all.foreground.threads;
        ++all.background.threads;
        countedIn_ = LookupShare::background;
        following = all.foreground.takeWaiting();
        if (!following)
            return;
        ++all.foreground.threads;
        following->onThread_ = true;
        following->countedIn_ = LookupShare::foreground;
    }
    try {
        launch(following);
    } catch (...) {
        // Only reporting a failure can fail here (no memory left): the
        // waiter hears nothing and gives up at its deadline.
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
