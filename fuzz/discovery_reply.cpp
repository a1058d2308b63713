// Reads the input as a discovery reply from 192.168.1.2. An accepted one
// names that sender, with at most a game port after it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/lobby/server_list_lines.h"
#include "client/login/server_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string datagram(reinterpret_cast<const char*>(data), size);
    const auto row = lobby::readDiscoveryReply(datagram, "192.168.1.2");
    if (!row)
        return 0;
    const std::string& address = (*row)[lobby::ip];
    if (address.rfind("192.168.1.2", 0) != 0)
        std::abort();
    if (address.size() > 11 && (address[11] != ':' || !isGamePort(address.substr(12))))
        std::abort();
    if ((*row)[lobby::name].size() > lobby::maxShownText)
        std::abort();
    return 0;
}
