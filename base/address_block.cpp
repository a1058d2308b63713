/*
 * Reduces an address's text to the block that per-address limits count, and returns the input
 * unchanged whenever parsing or formatting fails.
 */
#include "base/address_block.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace base {

std::string addressBlock(std::string_view address)
{
    const std::string text(address.substr(0, address.find('%')));
    in6_addr v6{};
    if (text.find(':') == std::string::npos || ::inet_pton(AF_INET6, text.c_str(), &v6) != 1)
        return std::string(address);
    char shown[INET6_ADDRSTRLEN] = {};
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        in_addr v4{};
        std::memcpy(&v4, v6.s6_addr + 12, sizeof v4);
        return ::inet_ntop(AF_INET, &v4, shown, sizeof shown) ? shown : std::string(address);
    }
    // Zeroing the low 8 bytes keeps only the /64 prefix, so fe80::1:2:3:4 prints as fe80:: and
    // becomes "fe80::/64".
    std::memset(v6.s6_addr + 8, 0, 8);
    return ::inet_ntop(AF_INET6, &v6, shown, sizeof shown) ? std::string(shown) + "/64" : std::string(address);
}

} // namespace base
