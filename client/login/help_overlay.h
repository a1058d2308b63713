#pragma once
// The F1 help overlay's fade: 50 passes in while F1 is held, as many out.
#include <optional>

class HelpFade {
public:
    // One pass of the main loop. The alpha to draw the help image with, or
    // nothing when the overlay is gone.
    std::optional<float> step(bool f1Held);
    int value() const { return helpFade; }

private:
    int helpFade = 0; // 0..50
};
