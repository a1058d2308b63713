/*
 * Handles IRC lines in both directions and runs the client socket. Received bytes go through
 * IrcLineBuffer, which splits them at LF and drops overlong lines; parseIrcLine then splits each
 * line into prefix, command and parameters, and track follows the client's own nick. Lines to send
 * are built by formatIrcLine, queued in outgoing_ and written without blocking by flush. Every I/O
 * failure ends in lose, which closes the socket and drops queued output; poll must be called
 * repeatedly to flush and to read.
 */
#include "net/irc_client.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

#include "base/log.h"
#include "base/peer_log.h"

namespace net {
namespace {

// Limit on unsent output; send drops the connection beyond it.
constexpr std::size_t maxOutgoingBytes = 64 * 1024;
// Read at most this much in one poll, so that a flooding server cannot keep
// the chat thread from its other work.
constexpr std::size_t maxReadPerPoll = 256 * 1024;

std::string_view skipBlanks(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(' ');
    // Only spaces count as blanks here.
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// The word up to the next blank; `text` moves past it.
std::string_view takeWord(std::string_view& text)
{
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    // The rest keeps its leading blank; callers skip it.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end);
    return word;
}

std::string withoutBytes(std::string_view text, std::string_view unwanted)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (unwanted.find(c) == std::string_view::npos)
            out += c;
    }
    return out;
}

} // namespace

std::optional<IrcMessage> parseIrcLine(std::string_view line)
{
    // The CR of a CRLF ending is removed; lines ended by a bare LF are accepted too.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    line = skipBlanks(line);
    // A leading word starting with '@' is skipped and ignored.
    if (!line.empty() && line.front() == '@') {
        takeWord(line);
        line = skipBlanks(line);
    }
    IrcMessage message;
    if (!line.empty() && line.front() == ':') {
        line.remove_prefix(1);
        message.prefix = takeWord(line);
        line = skipBlanks(line);
    }
    message.command = takeWord(line);
    if (message.command.empty())
        return std::nullopt;
    for (;;) {
        line = skipBlanks(line);
        if (line.empty())
            break;
        // A parameter starting with ':' takes the rest of the line, spaces included.
        if (line.front() == ':') {
            message.params.emplace_back(line.substr(1));
            break;
        }
        // Once maxIrcParams - 1 parameters are taken, the rest becomes the last one, so there are
        // never more than maxIrcParams.
        if (message.params.size() == maxIrcParams - 1) {
            message.params.emplace_back(line);
            break;
        }
        message.params.emplace_back(takeWord(line));
    }
    return message;
}

// "nick!user@host" gives "nick"; a prefix without '!' is returned whole.
std::string_view nickOf(std::string_view prefix) { return prefix.substr(0, prefix.find('!')); }

void IrcLineBuffer::feed(std::string_view bytes, std::vector<std::string>& lines)
{
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, lf);
        if (!dropping_) {
            // Length is counted without the LF. With a 512-byte limit, 500 bytes held plus a
            // 20-byte piece drop the line, logged once, and its remaining bytes are skipped until
            // the next LF.
            if (partial_.size() + piece.size() > maxIrcLineBytes) {
                base::logPeerf(source_, "IRC: a line of more than %zu bytes dropped\n", maxIrcLineBytes);
                partial_.clear();
                dropping_ = true;
            } else {
                partial_.append(piece);
            }
        }
        if (lf == std::string_view::npos)
            return;
        // After an LF the next line starts fresh, even if this one was dropped.
        if (!dropping_)
            lines.push_back(std::move(partial_));
        partial_.clear();
        dropping_ = false;
        bytes.remove_prefix(lf + 1);
    }
}

std::string formatIrcLine(std::string_view command, const std::vector<std::string>& middle,
                          const std::optional<std::string>& trailing)
{
    // The sizes are given so that the NUL byte stays in each set.
    static constexpr std::string_view lineBreaks("\r\n\0", 3);
    static constexpr std::string_view splitters(" \r\n\0", 4);
    std::string line = withoutBytes(command, splitters);
    for (const std::string& parameter : middle) {
        std::string word = withoutBytes(parameter, splitters);
        // Leading colons are removed so that a middle parameter cannot be read as the trailing
        // one; parameters left empty are omitted.
        word.erase(0, word.find_first_not_of(':'));
        if (word.empty())
            continue;
        line += ' ';
        line += word;
    }
    if (trailing) {
        line += " :";
        // The trailing part keeps its spaces; only line breaks and NUL are removed.
        line += withoutBytes(*trailing, lineBreaks);
    }
    // The line is cut to base::cutAtLetter's result within maxIrcSendBytes before the CRLF is
    // added.
    line.resize(base::cutAtLetter(line, maxIrcSendBytes).size());
    line += "\r\n";
    return line;
}

void IrcClient::connect(const std::string& host, const std::string& port, int timeoutMs, const KeepGoing& keepGoing)
{
    // Any previous connection is closed and its queued output dropped; the line buffer starts over
    // with the host as its log source.
    lose();
    lines_ = IrcLineBuffer(host);
    socket_ = connectStream(host, port, timeoutMs, Deadline(timeoutMs), keepGoing);
}

std::vector<IrcMessage> IrcClient::poll(int waitMs)
{
    std::vector<IrcMessage> messages;
    if (!isOpen()) {
        // When closed, the wait still happens so that a caller's loop does not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(waitMs, 0)));
        return messages;
    }
    // Queued lines go out first; if that loses the connection, the call returns nothing.
    flush();
    if (!isOpen())
        return messages;
    // POLLOUT is asked for only while output waits, since an idle writable socket would end the
    // wait at once.
    pollfd p{socket_.fd(), static_cast<short>(POLLIN | (outgoing_.empty() ? 0 : POLLOUT)), 0};
    const int ready = ::poll(&p, 1, std::max(waitMs, 0));
    // An interrupted poll returns nothing; any other poll error loses the connection.
    if (ready < 0) {
        if (errno != EINTR)
            lose();
        return messages;
    }
    if (ready == 0)
        return messages;
    if (p.revents & POLLOUT)
        flush();
    std::vector<std::string> lines;
    std::size_t read = 0;
    char chunk[16384];
    // At most maxReadPerPoll bytes are taken per call; the rest waits for the next poll. recv
    // returning 0 means the server closed, which also ends in lose.
    while (isOpen() && read < maxReadPerPoll) {
        const ssize_t n = ::recv(socket_.fd(), chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            read += static_cast<std::size_t>(n);
            lines_.feed(std::string_view(chunk, static_cast<std::size_t>(n)), lines);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            lose();
        }
    }
    // Lines read before a loss are still returned; lines without a command are skipped.
    for (const std::string& line : lines) {
        if (std::optional<IrcMessage> message = parseIrcLine(line)) {
            track(*message);
            messages.push_back(std::move(*message));
        }
    }
    return messages;
}

bool IrcClient::send(std::string_view command, const std::vector<std::string>& middle,
                     const std::optional<std::string>& trailing)
{
    if (!isOpen())
        return false;
    outgoing_ += formatIrcLine(command, middle, trailing);
    // More than 64 KiB unsent means the server is not reading.
    if (outgoing_.size() > maxOutgoingBytes) {
        base::logText("IRC: the server takes nothing more; connection dropped\n");
        lose();
        return false;
    }
    // The nick is updated as soon as NICK is sent; track also follows the server's messages.
    if (command == "NICK" && !middle.empty())
        nick_ = withoutBytes(middle.front(), std::string_view(" \r\n\0", 4));
    flush();
    return isOpen();
}

void IrcClient::quit(int lingerMs)
{
    if (!isOpen())
        return;
    // An empty trailing part sends "QUIT :".
    send("QUIT", {}, std::string());
    const Deadline deadline(lingerMs);
    char chunk[4096];
    // Lingers up to lingerMs, flushing the QUIT, until the server closes, an error occurs or the
    // deadline passes.
    while (isOpen()) {
        if (!outgoing_.empty())
            flush();
        const int wait = deadline.remainingMs(lingerMs);
        if (wait <= 0)
            break;
        pollfd p{socket_.fd(), POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0)
            continue;
        const ssize_t n = ::recv(socket_.fd(), chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            break;
    }
    lose();
}

void IrcClient::flush()
{
    while (isOpen() && !outgoing_.empty()) {
        const ssize_t n = ::send(socket_.fd(), outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // A partial send removes only the bytes written.
        if (n > 0)
            outgoing_.erase(0, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        else
            lose();
    }
}

void IrcClient::track(const IrcMessage& message)
{
    // The first parameter of 001 is the nick the server gave; a NICK whose prefix carries our nick
    // changes it.
    if (message.command == "001" && !message.params.empty())
        nick_ = message.params.front();
    else if (message.command == "NICK" && !message.params.empty() && nickOf(message.prefix) == nick_)
        nick_ = message.params.front();
}

void IrcClient::lose()
{
    socket_.close();
    outgoing_.clear();
}

} // namespace net
