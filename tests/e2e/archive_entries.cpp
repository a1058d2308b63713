/*
 * Reads the data archive through ClanLib's CL_Zip_Archive. One function lists the entry names, and
 * the other loads one entry's bytes whole, turning a CL_Error or a short read into
 * std::runtime_error that carries the entry name. Each call opens the archive afresh.
 */
#include "tests/e2e/archive_entries.h"

#include <ClanLib/core.h>

#include <memory>
#include <stdexcept>

namespace e2e {

std::vector<std::string> archiveEntryNames(const std::string& archive)
{
    CL_Zip_Archive zip(archive);
    std::vector<std::string> names;
    for (CL_Zip_FileEntry& entry : zip.get_file_list())
        names.push_back(entry.get_filename());
    return names;
}

std::vector<std::uint8_t> archiveEntry(const std::string& archive, const std::string& name)
{
    try {
        CL_Zip_Archive zip(archive);
        std::unique_ptr<CL_InputSource> source(zip.open_source(name));
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source->size()));
        // A zero-size entry skips the read and returns an empty vector.
        if (!bytes.empty() && source->read(bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size()))
            throw std::runtime_error("short read of " + name);
        return bytes;
    } catch (const CL_Error& e) {
        throw std::runtime_error(name + ": " + e.message);
    }
}

} // namespace e2e
