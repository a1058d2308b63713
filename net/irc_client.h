#pragma once
// A small IRC client for the lobby's chat: one connection, read by polling
// on the thread that owns it. Everything the server sends is untrusted: lines
// are bounded, parsed without throwing and handed on as messages.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/stream_connect.h"

namespace net {

inline constexpr std::size_t maxIrcLineBytes = 8192; // longer received lines are dropped
inline constexpr std::size_t maxIrcParams = 15;
inline constexpr std::size_t maxIrcSendBytes = 510; // a sent line without its CR LF

struct IrcMessage {
    std::string prefix; // without its ":"; empty when the line has none
    std::string command;
    std::vector<std::string> params; // the trailing one included, without its ":"
};

// One received line without its LF (a CR at its end is dropped): a leading
// "@tags" word skipped, then the prefix, the command and at most 15
// parameters (a 15th takes the rest of the line). nullopt when no command is
// left.
std::optional<IrcMessage> parseIrcLine(std::string_view line);

// The nickname part of a prefix: the text before the first "!".
std::string_view nickOf(std::string_view prefix);

// Splits received bytes into lines at LF. A line of more than maxIrcLineBytes
// is dropped up to its LF, and the drop is logged once per such line, as a
// line caused by `source` (the server's host).
class IrcLineBuffer {
public:
    explicit IrcLineBuffer(std::string source = {}) : source_(std::move(source)) {}
    // Appends the complete lines found in `bytes` to `lines`.
    void feed(std::string_view bytes, std::vector<std::string>& lines);

private:
    std::string source_;
    std::string partial_;
    bool dropping_ = false;
};

// A line to send: CR, LF and NUL removed from every parameter; blanks and a
// leading ":" also from the middle ones, so that no parameter splits or
// swallows another; the trailing one, when given, follows " :". Cut to 510
// bytes, then CR LF.
std::string formatIrcLine(std::string_view command, const std::vector<std::string>& middle,
                          const std::optional<std::string>& trailing = std::nullopt);

// The connection. Not thread-safe: one thread connects, polls, sends and
// quits.
class IrcClient {
public:
    IrcClient() = default;
    IrcClient(const IrcClient&) = delete;
    IrcClient& operator=(const IrcClient&) = delete;

    // Connects within `timeoutMs`, asking keepGoing at least every 50 ms.
    // Throws net::Error.
    void connect(const std::string& host, const std::string& port, int timeoutMs, const KeepGoing& keepGoing);
    // Waits at most `waitMs` for the server, sends what is queued, reads what
    // arrived (at most 256 KiB a call) and returns the complete messages in
    // order. At the end of the stream or on an error the connection closes
    // (isOpen turns false); while closed it only waits.
    std::vector<IrcMessage> poll(int waitMs);
    // Queues one line (formatIrcLine); sent by this call as far as the socket
    // takes it, the rest by the next polls. False when not open, or when
    // more than 64 KiB are waiting (then the connection is dropped as stuck).
    bool send(std::string_view command, const std::vector<std::string>& middle,
              const std::optional<std::string>& trailing = std::nullopt);
    // Sends "QUIT :", waits at most `lingerMs` for the server to close, then
    // closes.
    void quit(int lingerMs);

    bool isOpen() const { return socket_.isOpen(); }
    // The current nickname: the last one sent with NICK, replaced by the
    // welcome's first parameter and by a NICK change of our own.
    const std::string& nick() const { return nick_; }

private:
    void flush();
    void track(const IrcMessage& message);
    void lose();

    StreamSocket socket_;
    IrcLineBuffer lines_;
    std::string outgoing_;
    std::string nick_;
};

} // namespace net
