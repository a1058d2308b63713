/*
 * Recognises the login password dialog by sampling its lock picture from the archive and matching
 * those pixels on the screen at the dialog's resting place.
 */
#include "tests/e2e/password_dialog.h"

#include <vector>

#include "tests/e2e/archive_entries.h"

namespace e2e {

bool passwordDialogShown(const Image& screen, const std::string& archive)
{
    const Image lockIcon = decodePng(archiveEntry(archive, "textures/41.png"));
    std::vector<PixelPoint> points;
    // Takes every ninth pixel from (5, 5), fully opaque ones only, because comparePoints ignores
    // alpha.
    for (int y = 5; y < lockIcon.height; y += 9)
        for (int x = 5; x < lockIcon.width; x += 9)
            if (lockIcon.rgba[(static_cast<std::size_t>(y) * lockIcon.width + x) * 4 + 3] == 255)
                points.push_back({x, y});
    // Requiring more than 10 points keeps a nearly empty icon from matching trivially.
    return points.size() > 10 && comparePoints(screen, lockIcon, 260 + 36, 284 + 14, points, 6).empty();
}

} // namespace e2e
