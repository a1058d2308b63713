#pragma once
// The login screen's password dialog as a screenshot shows it.
#include <string>

#include "tests/e2e/pixels.h"

namespace e2e {

// Whether the password dialog has fully slid in: its lock picture (from the
// game archive `archive`) rests at (296, 298).
bool passwordDialogShown(const Image& screen, const std::string& archive);

} // namespace e2e
