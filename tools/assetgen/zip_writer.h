#pragma once
// Writes a zip archive in memory: entries stored (not compressed) in the order
// added, every time stamp fixed, so equal input gives equal bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace assets {

class ZipWriter {
public:
    void add(const std::string& name, const std::vector<std::uint8_t>& data);
    std::vector<std::uint8_t> finish();

private:
    struct Entry {
        std::string name;
        std::uint32_t crc;
        std::uint32_t size;
        std::uint32_t offset;
    };
    std::vector<std::uint8_t> bytes_;
    std::vector<Entry> entries_;
};

} // namespace assets
