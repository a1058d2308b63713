#pragma once
// The files of a folder in the order the player sees them.
#include <string>
#include <vector>

// Names of the regular files in `folder` (a link to a regular file counts; a
// folder, a link to one or a dangling link does not), sorted by name with
// ASCII letters compared without case, ties by the bytes. A folder that
// cannot be read gives an empty list.
std::vector<std::string> listRegularFiles(const std::string& folder);

// The order of that list: ASCII letters without case first, then the bytes.
bool fileNameBefore(const std::string& a, const std::string& b);
