// assetgen: writes the data archive FLOECLASH.DAT.
// Usage: assetgen <output> <DejaVuSans.ttf> <DejaVuSans-Bold.ttf>
//                 <DejaVuSansCondensed-Bold.ttf> <espeak-ng>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/assetgen/archive_builder.h"

// Exits with 2 on a wrong argument count, 1 on any exception and 0 once the archive has been
// renamed into place.
int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: assetgen <output> <DejaVuSans.ttf> <DejaVuSans-Bold.ttf> "
                             "<DejaVuSansCondensed-Bold.ttf> <espeak-ng>\n");
        return 2;
    }
    const std::filesystem::path output = argv[1];
    // Both scratch paths are the output path with a suffix appended, so they sit beside the output
    // in the same directory.
    const std::filesystem::path part = output.string() + ".part";
    const std::filesystem::path work = output.string() + ".work";
    try {
        if (output.has_parent_path())
            std::filesystem::create_directories(output.parent_path());
        std::filesystem::create_directories(work);
        // The four input paths and the scratch directory go to buildArchive; the scratch directory
        // is removed as soon as the bytes are in memory.
        const auto bytes = assets::buildArchive({argv[2], argv[3], argv[4], argv[5], work.string()});
        std::filesystem::remove_all(work);
        {
            // The bytes go to the ".part" file first and are renamed to the output only if the
            // stream reports no error, so a failed write never leaves a partial file under the
            // final name.
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out)
                throw std::runtime_error("cannot write " + part.string());
        }
        std::filesystem::rename(part, output);
    } catch (const std::exception& e) {
        // The error_code overloads keep cleanup from throwing again inside the handler, and
        // removing a path that does not exist is not an error.
        std::error_code ignored;
        std::filesystem::remove_all(work, ignored);
        std::filesystem::remove(part, ignored);
        std::fprintf(stderr, "assetgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
