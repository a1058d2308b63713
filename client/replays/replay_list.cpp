/*
 * Chooses which names in a folder count as replays and turns a file name into its browser row's
 * text. listReplayFiles keeps the order of listRegularFiles and drops every name that isReplayName
 * rejects.
 */
#include "client/replays/replay_list.h"

#include <algorithm>
#include <cctype>

#include "client/app/file_listing.h"

namespace {

bool isReplayName(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Case is ignored, so "Match.fcd" passes, but the first ".FCD" must be the last four
    // characters: "a.fcd.fcd" finds it at 1, not 5, and is rejected.
    return upper.find(".FCD") == name.size() - 4;
}

} // namespace

std::vector<std::string> listReplayFiles(const std::string& folder)
{
    std::vector<std::string> names = listRegularFiles(folder);
    std::erase_if(names, [](const std::string& name) { return !isReplayName(name); });
    return names;
}

std::string replayRowText(const std::string& fileName)
{
    // "game.fcd" gives "game". The dot may be anywhere, so "a.bcdef" gives "a.b", while "abcde"
    // has no dot and stays whole.
    if (fileName.size() > 4 && fileName.find('.') != std::string::npos)
        return fileName.substr(0, fileName.size() - 4);
    return fileName;
}
