/*
 * Runs a TCP listener on a kernel-chosen loopback port whose thread serves one client at a time.
 * For each client it first sends the replies of rules with an empty trigger. It then loops: it
 * flushes bytes queued by send(), closes if closeClient() asked, polls 5 ms for input, and splits
 * that input into lines for take(). take() records each line and sends the reply of every rule
 * whose trigger starts it. Test threads and the serving thread share lines_, toSend_ and
 * closeRequested_ under mutex_, while clientClosed_ and connections_ are atomics read without the
 * lock.
 */
#include "tests/fakes/scripted_irc_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {
namespace {

void sendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace

ScriptedIrcServer::ScriptedIrcServer(Rules rules, bool closeOnQuit)
    : rules_(std::move(rules)), closeOnQuit_(closeOnQuit)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0)
        throw std::runtime_error("ScriptedIrcServer: cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

ScriptedIrcServer::~ScriptedIrcServer()
{
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

// Bytes are only queued here; while a client is connected, the serving thread writes them on its
// next pass, within about one 5 ms poll.
void ScriptedIrcServer::send(const std::string& bytes)
{
    std::lock_guard lock(mutex_);
    toSend_ += bytes;
}

// Only sets a flag. serveClient checks it after flushing the queue, so bytes sent before
// closeClient still go out first.
void ScriptedIrcServer::closeClient()
{
    std::lock_guard lock(mutex_);
    closeRequested_ = true;
}

std::vector<std::string> ScriptedIrcServer::lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

// rfind at position 0 tests for a prefix. With lines "QUIT :a" and "NICK b", countLines("QUIT") is
// 1.
std::size_t ScriptedIrcServer::countLines(const std::string& start) const
{
    std::size_t count = 0;
    for (const std::string& line : lines())
        count += line.rfind(start, 0) == 0 ? 1 : 0;
    return count;
}

bool ScriptedIrcServer::waitForLines(const std::string& start, std::size_t count,
                                     std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (countLines(start) < count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ScriptedIrcServer::serve()
{
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            serveClient(fd);
    }
}

void ScriptedIrcServer::serveClient(int fd)
{
    // connections_ counts every accepted client. clientClosed_ is reset so it describes only the
    // current connection.
    ++connections_;
    clientClosed_ = false;
    {
        // Bytes queued or a close requested before this client connected are discarded.
        std::lock_guard lock(mutex_);
        toSend_.clear();
        closeRequested_ = false;
    }
    for (const Rule& rule : rules_) {
        if (rule.trigger.empty())
            sendAll(fd, rule.reply);
    }
    std::string partial;
    while (!stop_) {
        std::string out;
        bool close = false;
        {
            // The queue is swapped out under the lock and written after the lock is released, so a
            // test's send() is never held up by a slow write.
            std::lock_guard lock(mutex_);
            out.swap(toSend_);
            close = closeRequested_;
        }
        sendAll(fd, out);
        if (close)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            // recv returning 0 or an error counts as the client closing. A break caused by
            // closeClient leaves clientClosed_ false.
            clientClosed_ = true;
            break;
        }
        partial.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t lf; (lf = partial.find('\n')) != std::string::npos;) {
            std::string line = partial.substr(0, lf);
            partial.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            take(line, fd);
        }
    }
    ::close(fd);
}

void ScriptedIrcServer::take(const std::string& line, int fd)
{
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    for (const Rule& rule : rules_) {
        // Every matching rule fires, in order, so two rules can both answer one line.
        if (!rule.trigger.empty() && line.rfind(rule.trigger, 0) == 0)
            sendAll(fd, rule.reply);
    }
    // With closeOnQuit, a QUIT only sets the close flag; the loop closes the connection after
    // flushing any queued bytes.
    if (closeOnQuit_ && line.rfind("QUIT", 0) == 0)
        closeClient();
}

} // namespace testing_support
