/*
 * Starts Xvfb as a child process and learns its display number through a pipe. The child gets the
 * pipe's write end as the -displayfd argument, and the parent reads from the pipe until a newline
 * arrives or ten seconds pass. The constructor must finish that read before display() means
 * anything. The destructor sends SIGTERM, waits up to five seconds for the child to exit, and then
 * falls back to SIGKILL.
 */
#include "tests/e2e/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/e2e/child_process.h"
#include "tests/support/end_with_parent.h"

namespace e2e {

// An empty path from findProgram means Xvfb was not found, and the constructor throws in that same
// case.
bool xvfbInstalled() { return !findProgram("Xvfb").empty(); }

Xvfb::Xvfb()
{
    const std::string program = findProgram("Xvfb");
    if (program.empty())
        throw std::runtime_error("Xvfb is not installed");
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    // In the child, stdin, stdout and stderr go to /dev/null and the child gets its own process
    // group. The pipe's write end was made without close-on-exec, so it stays open across execl
    // for Xvfb to write to.
    if (pid_ == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        setpgid(0, 0);
        testing_support::endWithParent(parent);
        // The fd argument is the number of the inherited write end, as text, for example "4".
        execl(program.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent closes its own write end so that read returns 0 once the child exits, which ends
    // the loop early instead of waiting out the deadline.
    close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // Polling in 100 ms steps lets the ten-second deadline be checked between reads, since a
        // reply such as "5\n" may arrive in more than one chunk.
        if (poll(&p, 1, 100) > 0) {
            char buffer[32];
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, static_cast<std::size_t>(n));
            if (number.find('\n') != std::string::npos)
                break;
        }
    }
    close(fds[0]);
    // Trailing line ends are stripped, so "12\n" becomes "12" and the display becomes ":12".
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    // An empty number means Xvfb never reported a display. The child is killed and reaped here
    // because a constructor that throws gets no destructor call.
    if (number.empty()) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("Xvfb did not report its display");
    }
    display_ = ":" + number;
}

Xvfb::~Xvfb()
{
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // waitpid with WNOHANG returns 0 while the child is still running.
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace e2e
