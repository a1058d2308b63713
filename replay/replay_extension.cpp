/*
 * Finds the first ".fcd" in a name, in any letter case and not only at its end, and builds new
 * names around it.
 */
#include "replay/replay_extension.h"

#include <cctype>

namespace {

constexpr std::string_view extension = ".fcd";

bool sameLetters(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

} // namespace

std::size_t replayExtensionAt(std::string_view name)
{
    // Every start position is tried in turn, so "a.FCD.fcd" reports 1, the first match.
    for (std::size_t at = 0; at + extension.size() <= name.size(); ++at) {
        std::size_t i = 0;
        while (i < extension.size() && sameLetters(name[at + i], extension[i]))
            ++i;
        if (i == extension.size())
            return at;
    }
    return std::string_view::npos;
}

std::string replaceReplayExtension(std::string_view name, std::string_view ending)
{
    const std::size_t at = replayExtensionAt(name);
    if (at == std::string_view::npos)
        return std::string(name) + std::string(ending);
    // Text after the extension is kept: "x.fcd.bak" with " - A.fcd" gives "x - A.fcd.bak".
    return std::string(name.substr(0, at)) + std::string(ending) + std::string(name.substr(at + extension.size()));
}
