// Linked into every test program: a test case that runs past its deadline
// ends with a message that names it, well before ctest's timeout would kill
// it without a word. A wait that has no deadline of its own (a close that
// never comes, a flush of a peer that hung up) then fails here instead.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

// Below the 120 s that tests/CMakeLists.txt gives each case.
constexpr std::chrono::seconds caseDeadline{100};

class TestDeadline : public testing::EmptyTestEventListener {
public:
    ~TestDeadline() override
    {
        {
            const std::lock_guard lock(mutex_);
            over_ = true;
            changed_.notify_all();
        }
        if (watcher_.joinable())
            watcher_.join();
    }
    void OnTestStart(const testing::TestInfo& test) override
    {
        const std::lock_guard lock(mutex_);
        if (!watcher_.joinable()) // started with the first case: listing the cases needs none
            watcher_ = std::thread([this] { watch(); });
        name_ = std::string(test.test_suite_name()) + "." + test.name();
        deadline_ = Clock::now() + caseDeadline;
        changed_.notify_all();
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        const std::lock_guard lock(mutex_);
        deadline_.reset();
        changed_.notify_all();
    }
private:
    void watch()
    {
        std::unique_lock lock(mutex_);
        while (!over_) {
            if (!deadline_) {
                changed_.wait(lock);
                continue;
            }
            if (Clock::now() < *deadline_) {
                changed_.wait_until(lock, *deadline_);
                continue;
            }
            std::fprintf(stderr,
                         "\n%s has run for %lld s without ending: some wait in it has no deadline of its own "
                         "(its last step is the last one logged above); the test program ends here.\n",
                         name_.c_str(), static_cast<long long>(caseDeadline.count()));
            std::fflush(nullptr);
            std::_Exit(1);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> deadline_; // guarded by mutex_
    std::string name_;                          // guarded by mutex_
    bool over_ = false;                         // guarded by mutex_
    std::thread watcher_;
};

// Registered before main() runs the tests; gtest owns the listener.
[[maybe_unused]] const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new TestDeadline);
    return true;
}();

} // namespace
