#pragma once
#include <string>
#include <string_view>

namespace base {

// Puts `bytes` in place of the file at `path`, readable and writable by its
// owner only (configuration files hold passwords). The bytes go to a new
// file beside it, synced to the disk and renamed over the old one, so a
// failed write never leaves a half file. The new file is "<path>.tmp", where
// a file left by a writer killed halfway is removed first; when something
// else stands at that name (a folder), it is left alone and the new file
// gets a unique name. Returns "" when done, else "Cannot write <path>:
// <reason>", the old file left as it was and no new file left behind.
[[nodiscard]] std::string replaceFile(const std::string& path, std::string_view bytes);

} // namespace base
