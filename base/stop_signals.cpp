/*
 * Installs a handler that sets an atomic flag on the first stop signal. On any later signal the
 * handler restores the default action and raises the signal again, so the process ends.
 */
#include "base/stop_signals.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> requested{false};

extern "C" void onStopSignal(int signal)
{
    // exchange returns the previous value, so only a repeated signal reaches the default action.
    if (requested.exchange(true)) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

} // namespace

bool installStopSignals(std::initializer_list<int> signals)
{
    for (const int signal : signals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0)
            return false;
        // A program started with SIGHUP ignored (nohup) keeps ignoring it.
        if (signal == SIGHUP && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        if (sigaction(signal, &action, nullptr) != 0)
            return false;
    }
    // Ignoring SIGPIPE makes a write to a closed pipe or socket fail with EPIPE instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

bool stopRequested() { return requested.load(); }
