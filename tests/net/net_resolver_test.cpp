// Host name lookups on threads of their own: the count of running lookup
// threads, the background share and its waiting line, and what a lookup
// throws. Name services are the test's own; nothing leaves the process.
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/resolver.h"
#include "net/session.h"
#include "tests/support/held_name_service.h"
#include "tests/support/wait_until.h"

namespace {

using net::LookupShare;
using net::PendingLookup;
using testing_support::HeldNameService;
using namespace std::chrono_literals;

struct Answer {
    std::vector<net::sock::Address> addresses;
    std::string error;
};

// The lookup's answer, when it comes within `limit`.
std::optional<Answer> answerOf(PendingLookup& lookup, std::chrono::milliseconds limit = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Answer answer;
    while (!lookup.take(answer.addresses, answer.error)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms)
            return std::nullopt;
        pollfd ready{lookup.wakeFd(), POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(std::min(left, 50ms).count()));
    }
    return answer;
}

using testing_support::waitUntil;

// Each lookup's thread ends with its answer: lookups far past the program's
// bound, one after another, all succeed, and the count is back at nothing.
TEST(PendingLookup, TheCountOfRunningLookupsGoesDownAgain)
{
    const net::ScopedNameLookup loopback(
        [](const std::string&, const std::string& port) { return net::sock::resolve("127.0.0.1", port); });
    for (int i = 0; i < 2 * PendingLookup::maxRunning; ++i) {
        const LookupShare share = i % 2 ? LookupShare::background : LookupShare::foreground;
        const std::shared_ptr<PendingLookup> lookup = PendingLookup::start("host.example", "8738", share);
        const std::optional<Answer> answer = answerOf(*lookup);
        ASSERT_TRUE(answer) << "lookup " << i;
        ASSERT_FALSE(answer->addresses.empty()) << "lookup " << i << ": " << answer->error;
    }
    EXPECT_TRUE(waitUntil([] { return PendingLookup::running() == 0; })) << PendingLookup::running();
}

// Background lookups that never end take their share of threads and no
// more; the ones past it wait for a thread instead of failing, and a
// foreground lookup meanwhile is answered at once.
TEST(PendingLookup, BackgroundLookupsPastTheirShareWaitWhileTheForegroundIsAnswered)
{
    HeldNameService names([](const std::string& host) { return host != "play.good.example"; });
    std::vector<std::shared_ptr<PendingLookup>> pings;
    for (int i = 0; i < PendingLookup::backgroundShare + 8; ++i)
        pings.push_back(PendingLookup::start("host" + std::to_string(i) + ".example", "8738", LookupShare::background));
    ASSERT_TRUE(names.waitForStarted(PendingLookup::backgroundShare));

    const std::shared_ptr<PendingLookup> login = PendingLookup::start("play.good.example", "8738");
    const std::optional<Answer> answer = answerOf(*login);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->addresses.empty()) << answer->error;

    EXPECT_EQ(names.started(), PendingLookup::backgroundShare);
    EXPECT_EQ(PendingLookup::running(LookupShare::background), PendingLookup::backgroundShare);
    for (const std::shared_ptr<PendingLookup>& ping : pings)
        EXPECT_FALSE(answerOf(*ping, 0ms)) << "answered while held";

    names.release(false);
    for (const std::shared_ptr<PendingLookup>& ping : pings) {
        const std::optional<Answer> late = answerOf(*ping);
        ASSERT_TRUE(late);
        EXPECT_FALSE(late->addresses.empty()) << late->error;
    }
    EXPECT_EQ(names.started(), PendingLookup::backgroundShare + 8);
}

// A waiting lookup that nobody holds any more is never looked up: once the
// share's threads are free again, they go to the ones still waited for.
TEST(PendingLookup, AWaitingLookupNobodyHoldsIsDropped)
{
    HeldNameService names;
    std::vector<std::shared_ptr<PendingLookup>> held;
    for (int i = 0; i < PendingLookup::backgroundShare; ++i)
        held.push_back(PendingLookup::start("held.example", "8738", LookupShare::background));
    ASSERT_TRUE(names.waitForStarted(PendingLookup::backgroundShare));
    std::vector<std::shared_ptr<PendingLookup>> givenUp;
    for (int i = 0; i < 8; ++i)
        givenUp.push_back(PendingLookup::start("given-up.example", "8738", LookupShare::background));
    const std::shared_ptr<PendingLookup> waited =
        PendingLookup::start("waited.example", "8738", LookupShare::background);
    givenUp.clear();

    names.release(false);
    const std::optional<Answer> answer = answerOf(*waited);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->addresses.empty()) << answer->error;
    EXPECT_TRUE(waitUntil([] { return PendingLookup::running() == 0; }));
    EXPECT_EQ(names.started(), PendingLookup::backgroundShare + 1);
}

// The player's own lookups that never end fill the foreground share; once
// nobody waits for them any more, their threads count in the background
// share, and the next foreground lookup that waits gets a thread at once.
TEST(PendingLookup, AForegroundLookupNobodyWaitsForMakesRoomForTheNext)
{
    constexpr int foregroundShare = PendingLookup::maxRunning - PendingLookup::backgroundShare;
    HeldNameService names([](const std::string& host) { return host != "play.good.example"; });
    std::vector<std::shared_ptr<PendingLookup>> held;
    for (int i = 0; i < foregroundShare; ++i)
        held.push_back(PendingLookup::start("held" + std::to_string(i) + ".example", "8738"));
    ASSERT_TRUE(names.waitForStarted(foregroundShare));
    const std::shared_ptr<PendingLookup> login = PendingLookup::start("play.good.example", "8738");
    EXPECT_FALSE(answerOf(*login, 100ms)) << "answered while the player's share was full";

    held.pop_back();
    const std::optional<Answer> answer = answerOf(*login);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->addresses.empty()) << answer->error;
    EXPECT_EQ(PendingLookup::running(LookupShare::background), 1);
    EXPECT_TRUE(waitUntil([&] { return PendingLookup::running(LookupShare::foreground) == foregroundShare - 1; }));
}

// Lookups that never end, started and given up on one after another in
// both shares: the threads they hold never pass the program's bound, and the
// ones past it are never looked up.
TEST(PendingLookup, ThreadsStuckForGoodStayWithinTheBound)
{
    HeldNameService names;
    for (int i = 0; i < 3 * PendingLookup::maxRunning; ++i) {
        PendingLookup::start("f" + std::to_string(i) + ".example", "8738");
        PendingLookup::start("b" + std::to_string(i) + ".example", "8738", LookupShare::background);
    }
    ASSERT_TRUE(names.waitForStarted(PendingLookup::maxRunning));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(names.started(), PendingLookup::maxRunning);
    EXPECT_EQ(PendingLookup::running(), PendingLookup::maxRunning);
}

// Whatever the name service throws reaches the waiter as a failure; what is
// not a lookup's own failure is also logged, and the thread ends as usual.
TEST(PendingLookup, WhateverALookupThrowsEndsItWithAFailure)
{
    struct Case {
        std::string name;
        std::function<void()> raise;
        std::string error;
        bool logged;
    };
    const std::vector<Case> cases = {
        {"not found", [] { throw net::Error("Cannot resolve \"x.example\": not found"); },
         "Cannot resolve \"x.example\": not found", false},
        {"no memory", [] { throw std::bad_alloc(); }, "Cannot look up \"x.example\": std::bad_alloc", true},
        {"not an exception", [] { throw 7; }, "Cannot look up \"x.example\": unknown error", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const net::ScopedNameLookup throwing(
            [&](const std::string&, const std::string&) -> std::vector<net::sock::Address> {
                c.raise();
                return {};
            });
        testing::internal::CaptureStdout();
        const std::optional<Answer> answer = answerOf(*PendingLookup::start("x.example", "8738"));
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->addresses.empty());
        EXPECT_EQ(answer->error, c.error);
        EXPECT_EQ(log, c.logged ? "Lookup thread: unexpected error: " + c.error + "\n" : "");
        EXPECT_TRUE(waitUntil([] { return PendingLookup::running() == 0; }));
    }
}

} // namespace
