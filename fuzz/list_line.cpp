// Reads the input as a master server's list body. Every row must carry a
// checked address and shown texts within their caps; chat settings must pass
// their checks.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/lobby/server_list_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (const std::string_view text : lobby::splitFields(body, '\n')) {
        const lobby::ListLine line = lobby::readListLine(text);
        if (line.kind == lobby::ListLine::Kind::server) {
            if (!lobby::isServerAddress(line.row[lobby::ip]) || line.row[lobby::name].size() > lobby::maxShownText ||
                line.row[lobby::players].size() > lobby::maxShownText ||
                line.row[lobby::spectators].size() > lobby::maxShownText)
                std::abort();
        } else if (line.kind == lobby::ListLine::Kind::chat) {
            if (!lobby::isChatChannel(line.chat.channel) || !lobby::isNickPrefix(line.chat.nickPrefix) ||
                line.chat.maxNickLength < 2 || line.chat.maxNickLength > 64)
                std::abort();
        }
    }
    return 0;
}
