// Reads the input as the text of Floeclash.xml, as both programs do: within
// the size and nesting limits, then the "server" element into a server's
// settings. Any outcome but a crash, a hang or a setting out of its range is
// fine; a refusal is a CL_Error.
#include <ClanLib/core.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/config.h"
#include "server/server.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    configfile::ReadResult file = configfile::parseText(text);
    if (file.state != configfile::ReadResult::State::Read)
        return 0;
    cServer server(ServerRole::Dedicated);
    for (CL_DomNode node = file.document.get_first_child(); !node.is_null(); node = node.get_next_sibling()) {
        if (!node.is_element() || node.get_node_name() != "server")
            continue;
        try {
            configfile::readServer(node.to_element(), server);
        } catch (const CL_Error&) {
            return 0;
        }
        break;
    }
    if (server.maxPlayers < 2 || server.maxPlayers > 32 || server.maxPlayers + server.maxSpecs > 32 ||
        server.password.size() > maxPasswordLength || server.name.size() > maxServerNameLength)
        std::abort();
    return 0;
}
