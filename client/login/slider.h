#pragma once
// A horizontal bar of 20 hyphens with a "|" knob, drawn with a font of the
// font manager at its own scale, each letter centred in a cell of its own, so
// that the bar is 240 pixels long whatever the letters' widths.
#include <cstdint>

class cSlider {
public:
    // Width of one of the bar's 20 cells.
    static constexpr int cellWidth = 12;

    // Measures the bar; the font keeps the slider's scale afterwards. Throws
    // std::invalid_argument unless maxValue > minValue.
    cSlider(int x, int y, int font, float scale, int minValue, int maxValue, int value);

    // Clamps value into the range, then draws the bar in the font's current
    // colour; the font is back at scale 1 afterwards.
    void draw();
    // The value a click at mouseX selects, within the range; minValue while
    // the bar has no width.
    int valueAt(int mouseX) const;

    int x;
    int y;
    int font;
    int minValue;
    int maxValue;
    int value;
    int barWidth = 0;
    int barHeight = 0;
    float scale;
};
