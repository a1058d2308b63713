#include "client/login/server_address.h"

#include <ClanLib/core.h>

#include "base/log.h"

ServerAddress splitServerAddress(const std::string& text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return {text, defaultGamePort};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

bool isGamePort(const std::string& port)
{
    // At most five digits keeps std::stoul from overflowing; "99999" passes this test and then
    // fails the range check.
    const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
    return digits && std::stoul(port) >= 1 && std::stoul(port) <= 65535;
}

void checkGamePort(const std::string& port)
{
    if (!isGamePort(port))
        throw CL_Error("Invalid port \"" + base::printable(port) + "\": expected a number from 1 to 65535");
}
