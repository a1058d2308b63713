#include "net/resolver.h"

#include "base/log.h"
#include "net/session.h"

#include <atomic>
#include <cstdint>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace net {
namespace {

std::mutex lookupMutex;
NameLookup currentLookup = sock::resolve;
std::atomic<int> runningLookups{0};

NameLookup lookupInUse()
{
    const std::lock_guard lock(lookupMutex);
    return currentLookup;
}

} // namespace

PendingLookup::PendingLookup() : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (wakeFd_ < 0)
        throw Error("Cannot look up a host: no event descriptor left");
}

PendingLookup::~PendingLookup() { ::close(wakeFd_); }

std::shared_ptr<PendingLookup> PendingLookup::start(const std::string& host, const std::string& port)
{
    std::shared_ptr<PendingLookup> pending(new PendingLookup);
    if (++runningLookups > maxRunning) {
        --runningLookups;
        pending->finish({}, "Cannot look up \"" + base::printable(host) + "\": too many lookups pending");
        return pending;
    }
    NameLookup lookup = lookupInUse();
    try {
        // Detached: a name service may take long to answer, and neither a
        // closed connection, a stopped lobby nor the program's end should
        // wait for it. The thread keeps what it touches alive itself.
        std::thread([pending, lookup = std::move(lookup), host, port] {
            std::vector<sock::Address> addresses;
            std::string error;
            try {
                addresses = lookup(host, port);
            } catch (const std::exception& e) {
                error = e.what();
            }
            --runningLookups;
            pending->finish(std::move(addresses), std::move(error));
        }).detach();
    } catch (const std::system_error& e) {
        --runningLookups;
        pending->finish({}, "Cannot look up \"" + base::printable(host) + "\": " + e.what());
    }
    return pending;
}

int PendingLookup::running() { return runningLookups.load(); }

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
