#pragma once
// The folder "replays" in the working directory, where both programs record
// (the recorder itself creates no folder).
#include <string>

// Creates "replays" (mode 0755) unless a folder of that name exists; a
// failure costs the log line "Cannot create folder replays: <reason>".
void createReplayFolder();

// A bare file name (no "/" or "\\" in it) in "replays"; a path as it is.
std::string inReplayFolder(const std::string& name);
