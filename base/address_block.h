#pragma once
#include <string>
#include <string_view>

namespace base {

// The block of addresses that per-address limits count together: an IPv4
// address itself (also when mapped into IPv6), an IPv6 address's /64
// ("2001:db8:1:2::/64"), from the numeric text of the address (a scope
// such as "%eth0" does not count). Text that is no numeric IP address (a
// host name, a replay's name) is its own block.
std::string addressBlock(std::string_view address);

} // namespace base
