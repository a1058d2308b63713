// Reads the input as the game program's command line run together into a
// link. A server taken from it must be a server address the login screen
// can use, and must hold no path.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/app/command_line.h"
#include "client/login/server_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string words(reinterpret_cast<const char*>(data), size);
    const std::string server = linkServerFrom(words);
    if (server.empty())
        return 0;
    if (!isServerAddress(server) || server.size() > 100 || server.find_first_of("/\\") != std::string::npos)
        std::abort();
    const ServerAddress address = splitServerAddress(server);
    if (address.host.empty() || (server.find(':') != std::string::npos && !isGamePort(address.port)))
        std::abort();
    // What the link named is in the words, less the prefix and one "/".
    if (words.find(server) == std::string::npos)
        std::abort();
    return 0;
}
