/*
 * Fades the F1 help overlay in or out by one step per main-loop pass.
 */
#include "client/login/help_overlay.h"

std::optional<float> HelpFade::step(bool f1Held)
{
    // Holding F1 climbs by one up to 50 and stays there, so 50 held passes reach full opacity.
    // Releasing it counts down from wherever the value stands.
    if (f1Held) {
        if (helpFade < 50)
            ++helpFade;
    } else {
        // Nothing is drawn once the value has reached 0 with F1 up. Because of this, the overlay's
        // last drawn pass is the one at alpha 0.02.
        if (helpFade <= 0)
            return std::nullopt;
        --helpFade;
    }
    // The alpha is the value divided by 50. For example, 25 gives 0.5 and 50 gives 1.0.
    return helpFade * 0.02f;
}
