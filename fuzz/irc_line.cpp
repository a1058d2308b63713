// Reads the input as bytes from an IRC server, split into two reads. Every
// line must stay within the limit, parse into at most 15 parameters, and
// formatting the parsed message again must give one line of at most 512
// bytes with no line break but its end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/irc_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    net::IrcLineBuffer buffer;
    std::vector<std::string> lines;
    buffer.feed(std::string_view(bytes).substr(0, cut), lines);
    buffer.feed(std::string_view(bytes).substr(cut), lines);
    for (const std::string& line : lines) {
        if (line.size() > net::maxIrcLineBytes || line.find('\n') != std::string::npos)
            std::abort();
        const auto message = net::parseIrcLine(line);
        if (!message)
            continue;
        if (message->command.empty() || message->command.find(' ') != std::string::npos ||
            message->params.size() > net::maxIrcParams)
            std::abort();
        std::vector<std::string> middle = message->params;
        std::string trailing = message->prefix;
        const std::string out = net::formatIrcLine(message->command, middle, trailing);
        if (out.size() > net::maxIrcSendBytes + 2 || out.find_first_of("\r\n") != out.size() - 2 ||
            out.find('\0') != std::string::npos)
            std::abort();
    }
    return 0;
}
