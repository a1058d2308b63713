#pragma once
// Reading entries of the data archive in a test, through the library's own
// zip reader (what the game uses).
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// Names of all entries, in archive order.
std::vector<std::string> archiveEntryNames(const std::string& archive);
// The bytes of one entry; throws when it is missing.
std::vector<std::uint8_t> archiveEntry(const std::string& archive, const std::string& name);

} // namespace e2e
