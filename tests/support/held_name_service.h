#pragma once
// A name service under the test's control: each lookup waits until released
// (at most ten seconds), then answers with the loopback address or fails.
// Names the optional `holds` says no to are answered at once, with loopback.
// The lookup threads are detached and keep the service's state alive; the
// destructor releases them and lets them leave before the test ends.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "net/resolver.h"
#include "net/session.h"

namespace testing_support {

class HeldNameService {
public:
    explicit HeldNameService(std::function<bool(const std::string& host)> holds = {})
        : lookup_([state = state_, holds = std::move(holds)](const std::string& host, const std::string& port) {
              if (holds && !holds(host))
                  return net::sock::resolve("127.0.0.1", port);
              std::unique_lock lock(state->mutex);
              ++state->started;
              state->changed.notify_all();
              state->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state->released; });
              ++state->finished;
              state->changed.notify_all();
              if (state->fail)
                  throw net::Error("Cannot resolve \"nowhere\": test");
              return net::sock::resolve("127.0.0.1", port);
          })
    {
    }
    ~HeldNameService()
    {
        release(false);
        std::unique_lock lock(state_->mutex);
        state_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state_->finished == state_->started; });
    }
    HeldNameService(const HeldNameService&) = delete;
    HeldNameService& operator=(const HeldNameService&) = delete;

    void release(bool fail)
    {
        const std::lock_guard lock(state_->mutex);
        state_->fail = state_->fail || fail;
        state_->released = true;
        state_->changed.notify_all();
    }
    int started()
    {
        const std::lock_guard lock(state_->mutex);
        return state_->started;
    }
    int finished()
    {
        const std::lock_guard lock(state_->mutex);
        return state_->finished;
    }
    // Until `count` lookups have begun, at most `limit`.
    bool waitForStarted(int count, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, limit, [&] { return state_->started >= count; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        bool fail = false;
        int started = 0;
        int finished = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    net::ScopedNameLookup lookup_;
};

} // namespace testing_support
