#pragma once
// The replay browser's list: which files of "replays" it offers and how a
// row names them.
#include <string>
#include <vector>

// The regular files of `folder` whose upper-cased name holds ".FCD" first
// in its last four characters, in the player's order (client/file_listing.h).
std::vector<std::string> listReplayFiles(const std::string& folder);

// A row's text: the name without its last four characters when it is longer
// than four and holds a "."; else the whole name.
std::string replayRowText(const std::string& fileName);
