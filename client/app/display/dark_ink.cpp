/*
 * Decides, from a colour's luminance or an outline's drawn width, whether a font should draw from
 * its plain twin.
 */
#include "client/app/display/dark_ink.h"

#include <cmath>

namespace {

double linear(Argb channel)
{
    const double c = static_cast<double>(channel & 0xff) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

bool tooDarkForOutline(Argb colour)
{
    const double luminance = 0.2126 * linear(colour >> 16) + 0.7152 * linear(colour >> 8) + 0.0722 * linear(colour);
    // Example: 0x404040 gives about 0.051 for each channel in linear terms, so the luminance is
    // 0.051 and the ratio about 2.03, just not too dark; any luminance under 0.05 is too dark.
    return (luminance + 0.05) / 0.05 < 2.0;
}

bool tooSmallForOutline(int outline, float scale) { return outline > 0 && outline * scale < 0.75f; }
