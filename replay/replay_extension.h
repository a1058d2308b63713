#pragma once
// The replay extension ".fcd", found in any letter case: "old.FCD" is a
// replay as much as "old.fcd".
#include <cstddef>
#include <string>
#include <string_view>

// Where the name's first ".fcd" (any letter case) starts; npos without one.
std::size_t replayExtensionAt(std::string_view name);

// The name with its first ".fcd" (any letter case) replaced by `ending`,
// which ends in ".fcd"; a name without one gets `ending` appended.
// ("old.FCD", " - Combined.fcd") gives "old - Combined.fcd".
std::string replaceReplayExtension(std::string_view name, std::string_view ending);
