/*
 * Acts as an IRC client over a loopback TCP connection. Its reader thread splits incoming bytes
 * into lines, answers PING itself and stores every line under mutex_. The constructor starts the
 * reader before sending NICK and USER, because waitFor only sees lines that thread has stored. It
 * then waits for numeric 001 and, after JOIN, for 366. On either timeout it stops and joins the
 * thread and closes the socket itself before throwing, because a throwing constructor gets no
 * destructor call.
 */
#include "tests/fakes/irc_bot.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

IrcBot::IrcBot(std::uint16_t port, std::string nick, std::string channel)
    : nick_(std::move(nick)), channel_(std::move(channel))
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd_ >= 0)
            ::close(fd_);
        throw std::runtime_error("IrcBot: cannot connect");
    }
    thread_ = std::thread([this] { read(); });
    send("NICK " + nick_);
    send("USER bot 0 * :Test bot");
    // The spaces around 001 match the numeric as its own word, as in ":srv 001 nick :Welcome".
    if (!waitFor(" 001 ")) {
        stop_ = true;
        thread_.join();
        ::close(fd_);
        throw std::runtime_error("IrcBot: no welcome");
    }
    send("JOIN " + channel_);
    if (!waitFor(" 366 ")) { // end of the names list: joined
        stop_ = true;
        thread_.join();
        ::close(fd_);
        throw std::runtime_error("IrcBot: cannot join " + channel_);
    }
}

IrcBot::~IrcBot()
{
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

void IrcBot::send(const std::string& line)
{
    // Each line goes out in one send call. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE
    // in the caller or in the reader thread.
    const std::string bytes = line + "\r\n";
    ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Searches every line received so far, not only new ones, so text that arrived before the call
// also counts.
bool IrcBot::waitFor(const std::string& text, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (const std::string& line : lines()) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<std::string> IrcBot::lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

void IrcBot::read()
{
    std::string partial;
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        // On end of stream or an error the reader stops, and later waitFor calls see no new lines.
        if (n <= 0)
            return;
        partial.append(chunk, static_cast<std::size_t>(n));
        // A chunk may hold several lines or end mid-line; the unfinished tail stays in partial for
        // the next recv.
        for (std::size_t lf; (lf = partial.find('\n')) != std::string::npos;) {
            std::string line = partial.substr(0, lf);
            partial.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // PING is answered from the reader thread: "PING :abc" gives substr(4) " :abc", so
            // "PONG :abc" is sent. The PING line is still recorded.
            if (line.rfind("PING", 0) == 0)
                send("PONG" + line.substr(4));
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
        }
    }
}

} // namespace testing_support
