/*
 * Runs the lobby's IRC session on its own thread. run copies the chat settings once, connects and
 * registers, then loops. Each turn polls the client for messages and dispatches each one through
 * handle to the numeric, join, message and CTCP handlers. It then sends the lines the main thread
 * queued through sendChatLine. The outbox and the published own nickname are the only state shared
 * with the main thread, guarded by outboxMutex_. connected and running are atomics that the other
 * thread reads or sets.
 */
#include "client/lobby/chat_thread.h"

#include <ClanLib/core.h>

#include "base/clock.h"
#include "base/log.h"
#include "base/peer_log.h"
#include "client/lobby/chat_names.h"
#include "client/lobby/lobby_random.h"
#include "net/session.h"

namespace lobby {
namespace {

// This byte frames a CTCP request or reply inside a PRIVMSG or NOTICE text.
constexpr char ctcpMark = '\x01';

// Each parameter is preceded by a blank, so the result starts with a blank, and is empty when
// there are no parameters.
std::string joined(const std::vector<std::string>& params)
{
    std::string text;
    for (const std::string& param : params)
        text += " " + param;
    return text;
}

} // namespace

cIRCThread::cIRCThread(LobbyShared& shared, ChatHistory& box, std::string playerNick, std::string site,
                       LobbyTimings timings)
    : shared_(shared), box_(box), playerNick_(std::move(playerNick)), site_(std::move(site)), timings_(timings)
{
}

void cIRCThread::run()
{
    try {
        connected = false;
        {
            std::lock_guard lock(shared_.listMutex);
            // The settings are copied once under the lobby's lock, so a later change to the shared
            // list does not affect a running session.
            chat_ = shared_.chat;
        }
        if (chat_.server.empty()) {
            base::logText("Can't connect to chat - no server defined\n");
        } else {
            connectAndLogIn();
            while (running) {
                // Comparing the open state before and after a poll reports a dropped connection
                // once. gaveUp_ suppresses the report when the quit was deliberate.
                const bool wasOpen = client_.isOpen();
                for (const net::IrcMessage& message : client_.poll(timings_.ircPollMs))
                    handle(message);
                if (wasOpen && !client_.isOpen() && !gaveUp_) {
                    connected = false;
                    box_.addLine("Connection to chat lost!", chatInfoColour);
                }
                // Queued lines go out after every poll, so a typed line waits at most one poll
                // period.
                sendOutbox();
            }
        }
    } catch (const CL_Error& error) {
        base::logf("cIRCThread: unexpected error: %s\n", base::printable(error.message).c_str());
    } catch (const std::exception& error) {
        base::logf("cIRCThread: unexpected error: %s\n", base::printable(error.what()).c_str());
    } catch (...) {
        base::logf("cIRCThread: unexpected error: %s\n", "unknown");
    }
    // Reset here as well, because an exception can leave the loop while connected is still true.
    connected = false;
    try {
        client_.quit(timings_.ircQuitLingerMs);
    } catch (...) {
        // Closing is all that is left; a failure changes nothing.
    }
}

void cIRCThread::connectAndLogIn()
{
    // chatNick is computed before connecting so the NICK below uses it at once.
    const std::string port = chat_.port.empty() ? std::string(defaultIrcPort) : chat_.port;
    const std::string nick = chatNick(chat_.nickPrefix, playerNick_, chat_.maxNickLength);
    try {
        // The callback reports running, so stop() can end a connect that is still waiting. After a
        // failure run still polls, but the client was never open, so no "lost" line is shown.
        client_.connect(chat_.server, port, timings_.ircConnectTimeoutMs, [this] { return running.load(); });
    } catch (const net::Error& error) {
        log("error", error.what());
        log("system", "Unable to connect to server " + chat_.server);
        return;
    }
    client_.send("NICK", {nick});
    // USER registers the session; the full name carries site_.
    client_.send("USER", {"floeclash", "localhost", chat_.server}, "Floeclash IRC User - " + site_);
    // Published now so sendChatLine can show the nickname even before the server confirms it.
    publishNick();
}

bool cIRCThread::sendChatLine(const std::string& text)
{
    if (!connected)
        return false;
    std::string nick;
    {
        std::lock_guard lock(outboxMutex_);
        // The nickname is read under the same lock that publishNick writes under, so it is never
        // seen half-updated.
        if (outbox_.size() >= maxOutbox)
            return false;
        outbox_.push_back(text);
        nick = displayNick(ownNick_, nickPrefix_);
    }
    // The player's own line is shown here, when it is queued, in ownLineColour.
    box_.addLine(nick, text, ownLineColour);
    return true;
}

void cIRCThread::sendOutbox()
{
    std::deque<std::string> lines;
    {
        std::lock_guard lock(outboxMutex_);
        // The swap empties the outbox under the lock; sending then happens without it, so the main
        // thread is not held up by the network.
        lines.swap(outbox_);
    }
    for (const std::string& line : lines)
        client_.send("PRIVMSG", {chat_.channel}, line);
}

void cIRCThread::publishNick()
{
    std::lock_guard lock(outboxMutex_);
    // This copies the client's current nickname for the main thread; the server may still change
    // it.
    ownNick_ = client_.nick();
    nickPrefix_ = chat_.nickPrefix;
}

// Every line here is caused by the chat server: at most 5 a second of it,
// each of a bounded length.
void cIRCThread::log(const std::string& channel, const std::string& text)
{
    // A text over maxLogText bytes is cut at a letter boundary and "..." is appended. printable
    // prepares channel and text before they reach the console.
    const std::string shownText =
        text.size() > maxLogText ? std::string(base::cutAtLetter(text, maxLogText)) + "..." : text;
    base::logPeerf(chat_.server, "IRCLOG: [%s] %s\n", base::printable(channel).c_str(),
                   base::printable(shownText).c_str());
}

std::string cIRCThread::shown(const std::string& sender) const { return displayNick(sender, chat_.nickPrefix); }

void cIRCThread::handle(const net::IrcMessage& message)
{
    const std::string& command = message.command;
    const std::vector<std::string>& params = message.params;
    // A command made only of digits is a server numeric reply.
    if (!command.empty() && command.find_first_not_of("0123456789") == std::string::npos) {
        onNumeric(message);
    } else if (command == "PING") {
        // The last parameter becomes PONG's trailing part and the rest stay middle parameters. For
        // example, "PING :abc" is answered with "PONG :abc".
        std::vector<std::string> middle = params;
        std::optional<std::string> trailing;
        if (!middle.empty()) {
            trailing = middle.back();
            middle.pop_back();
        }
        client_.send("PONG", middle, trailing);
    } else if (command == "QUIT" || command == "PART") {
        box_.addLine(shown(message.prefix) + " left the chat!", chatInfoColour);
    } else if (command == "NICK" && !params.empty()) {
        box_.addLine(shown(message.prefix) + " is now known as " + shown(params[0]), chatInfoColour);
        // Republished on any NICK, so the main thread follows a change to our own nickname.
        publishNick();
    } else if (command == "JOIN" && !params.empty()) {
        onJoin(message);
    } else if (command == "KICK" && params.size() >= 2) {
        box_.addLine(shown(params[1]) + " was kicked by " + shown(message.prefix), chatInfoColour);
    } else if ((command == "PRIVMSG" || command == "NOTICE") && params.size() >= 2) {
        onPrivmsg(message, command == "NOTICE");
    } else if (command == "NICK" || command == "JOIN" || command == "KICK" || command == "PRIVMSG" ||
               command == "NOTICE") {
        log(chat_.server, "Too few parameters: " + command);
    }
}

void cIRCThread::onNumeric(const net::IrcMessage& message)
{
    // Every numeric is logged, whether or not it is handled.
    log(chat_.server, message.prefix + " [" + message.command + "]:" + joined(message.params));
    const std::string& code = message.command;
    // 001 confirms registration. Only from here on does sendChatLine accept lines, and nickname
    // refusals are counted again from zero.
    if (code == "001") {
        refusals_ = 0;
        publishNick();
        client_.send("JOIN", {chat_.channel});
        connected = true;
    } else if (code == "353") {
        onNamesList(message);
    } else if (code == "433") {
        onNickRefused();
    }
}

void cIRCThread::onNamesList(const net::IrcMessage& message)
{
    // For example, params "me", "=", "#chan", "@a +b c" join to " me = #chan @a +b c". The names
    // follow the first blank after the "#" that comes after "=", and the line reads "Users in
    // chat: a b c". A reply without "=" or without that "#" adds nothing.
    const std::string text = joined(message.params);
    const std::size_t equals = text.find('=');
    const std::size_t hash = equals == std::string::npos ? std::string::npos : text.find('#', equals);
    const std::size_t blank = hash == std::string::npos ? std::string::npos : text.find(' ', hash);
    if (blank == std::string::npos)
        return;
    std::string line = "Users in chat:";
    for (const std::string_view name : splitFields(std::string_view(text).substr(blank + 1), ' ')) {
        if (!name.empty())
            line += " " + shown(std::string(name));
    }
    box_.addLine(line, chatInfoColour);
}

void cIRCThread::onNickRefused()
{
    if (gaveUp_)
        return;
    // After maxNickRefusals refusals in a row without an 001, the thread stops trying and quits.
    // gaveUp_ then also suppresses the "lost" line in run.
    if (++refusals_ >= maxNickRefusals) {
        gaveUp_ = true;
        box_.addLine("No free chat nickname!", chatInfoColour);
        client_.quit(timings_.ircQuitLingerMs);
        return;
    }
    // The next nickname is derived from the one the client currently holds, so each refusal steps
    // further on.
    client_.send("NICK", {nextNick(client_.nick(), chat_.maxNickLength, drawRandom)});
    publishNick();
}

void cIRCThread::onJoin(const net::IrcMessage& message)
{
    // Our own join is told apart by comparing the prefix's nickname with the client's current one.
    if (net::nickOf(message.prefix) == client_.nick()) {
        log(chat_.server, "Joined channel " + message.params[0]);
        box_.addLine("Entered Floeclash chat!", chatInfoColour);
    } else {
        box_.addLine(shown(message.prefix) + " joined the chat!", chatInfoColour);
    }
}

void cIRCThread::onPrivmsg(const net::IrcMessage& message, bool notice)
{
    const std::string& target = message.params[0];
    const std::string& text = message.params[1];
    const std::string from(net::nickOf(message.prefix));
    // For example, "\x01PING 12345\x01" gives command "PING" and data "12345". A missing closing
    // mark is tolerated.
    if (text.size() >= 2 && text.front() == ctcpMark) {
        std::string body = text.substr(1);
        if (!body.empty() && body.back() == ctcpMark)
            body.pop_back();
        const std::size_t blank = body.find(' ');
        const std::string command = body.substr(0, blank);
        const std::string data = blank == std::string::npos ? std::string() : body.substr(blank + 1);
        // A CTCP inside a NOTICE is a reply; inside a PRIVMSG it is a request.
        if (notice)
            onCtcpReply(from, command, data);
        else
            onCtcpRequest(from, command, data);
        return;
    }
    if (notice) {
        log(chat_.server, message.prefix + " notice " + target + ": " + text);
        return;
    }
    // Only messages addressed to a channel reach the box; private messages are logged only.
    if (!target.empty() && target[0] == '#')
        box_.addLine(shown(message.prefix), text, otherLineColour);
    log(chat_.server, message.prefix + " privmsg " + target + ": " + text);
}

void cIRCThread::onCtcpRequest(const std::string& from, const std::string& command, const std::string& data)
{
    struct Query {
        const char* command;
        const char* answer; // nullptr: the VERSION answer
        const char* replyLabel;
    };
    static constexpr Query queries[] = {
        {"FINGER", ":ClanLib's Example IRC Client", "FINGER REPLY"},
        {"VERSION", nullptr, "VERSION REPLY"},
        {"USERINFO", ":A ClanLib User", "USERINFO REPLY"},
        {"CLIENTINFO", "ACTION DCC FINGER VERSION USERINFO CLIENTINFO PING TIME", "CLIENTINFO REPLY"},
        {"TIME", "I havn't got the slightest clue what the time is!", "TIME REPLY"},
    };
    if (command == "DCC") {
        log(chat_.server, from + " DCC line: " + data);
        return;
    }
    if (command == "PING") {
        // The peer's data is echoed back, cut to maxPingEcho bytes, as a NOTICE.
        sendCtcp(from, "PING", data.substr(0, maxPingEcho), true);
        return;
    }
    for (const Query& query : queries) {
        if (command != query.command)
            continue;
        // A listed query that carries data is treated as the peer's answer and only logged under
        // its label.
        if (!data.empty()) {
            log(chat_.server, from + " " + query.replyLabel + ": " + data);
            return;
        }
        // The answers are sent as PRIVMSG through sendCtcp, so they share the rate limit with PING
        // answers.
        sendCtcp(from, command, query.answer ? query.answer : "Floeclash IRC - " + site_ + ":1.0:Windows", false);
        return;
    }
    log(chat_.server, from + " CTCP " + command + ": " + data);
}

void cIRCThread::onCtcpReply(const std::string& from, const std::string& command, const std::string& data)
{
    // Any reply other than PING goes through the request path. With data it is logged under its
    // label; without data it is answered like a request, subject to the rate limit.
    if (command != "PING") {
        onCtcpRequest(from, command, data);
        return;
    }
    const std::uint64_t sent = leadingNumber(data);
    const std::uint64_t now = base::nowMs();
    // The number at the start of data is taken as the send time in milliseconds. Sent 1000 and
    // received at 1250 reads 250 ms; a time in the future reads 0.
    log(chat_.server, from + " PING: " + std::to_string(now > sent ? now - sent : 0) + " ms");
}

void cIRCThread::sendCtcp(const std::string& to, const std::string& command, const std::string& data, bool notice)
{
    const std::uint64_t now = base::nowMs();
    // Only one answer passes every ctcpAnswerIntervalMs, across all peers; the flag lets the very
    // first answer through regardless of the clock. For example, after an answer at 10000, a
    // request at 11500 is dropped and one at 12000 is sent.
    if (to.empty() || (ctcpAnswered_ && now - lastCtcpAnswer_ < ctcpAnswerIntervalMs)) {
        log(chat_.server, "CTCP " + command + " from " + to + " not answered");
        return;
    }
    ctcpAnswered_ = true;
    lastCtcpAnswer_ = now;
    std::string text = std::string(1, ctcpMark) + command;
    if (!data.empty())
        text += " " + data;
    text += ctcpMark;
    client_.send(notice ? "NOTICE" : "PRIVMSG", {to}, text);
}

} // namespace lobby
