/*
 * Draws a value as the position of a "|" among 20 hyphens and maps a click's x back to a value.
 * The constructor measures the bar once from the font at the slider's scale, and valueAt uses that
 * width. draw and valueAt both keep the value within minValue..maxValue.
 */
#include "client/login/slider.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "client/app/display/graphics.h"

namespace {

constexpr int barLength = 20;

} // namespace

cSlider::cSlider(int x_, int y_, int font_, float scale_, int minValue_, int maxValue_, int value_)
    : x(x_), y(y_), font(font_), minValue(minValue_), maxValue(maxValue_), value(value_), scale(scale_)
{
    if (maxValue <= minValue)
        throw std::invalid_argument("slider range must not be empty");
    GameFont& f = graphics().font(font);
    f.setScale(scale, scale);
    barWidth = barLength * cellWidth;
    barHeight = f.height("------------|-------");
}

void cSlider::draw()
{
    value = std::clamp(value, minValue, maxValue);
    // Spreads the range over cells 0..19; 19.999 keeps maxValue in cell 19. For range 0..19, value
    // 0 gives cell 0, value 10 gives 10.52 truncated to 10, and value 19 gives 19.
    const int index = static_cast<int>((static_cast<double>(value) - minValue) / (static_cast<double>(maxValue) - minValue) * 19.999);
    std::string bar(barLength, '-');
    bar[static_cast<std::size_t>(std::clamp(index, 0, barLength - 1))] = '|';
    GameFont& f = graphics().font(font);
    f.setScale(scale, scale);
    for (int i = 0; i < barLength; ++i) {
        const std::string letter(1, bar[static_cast<std::size_t>(i)]);
        f.draw(x + i * cellWidth + (cellWidth - f.width(letter)) / 2, y, letter);
    }
    f.setScale(1.0f, 1.0f);
}

int cSlider::valueAt(int mouseX) const
{
    if (barWidth <= 0)
        return minValue;
    // For example, x 520, barWidth 240 and range 0..19: a click at 640 gives 120/240 * 19.99 =
    // 9.995 steps, so the value is 9. A click left of x gives negative steps, which the clamp
    // turns into minValue.
    const double steps = (static_cast<double>(mouseX) - x) / barWidth * (static_cast<double>(maxValue) - minValue + 0.99);
    // Truncated toward zero, then kept in the range (the knob's next draw would clamp it anyway).
    return static_cast<int>(std::clamp(minValue + std::trunc(steps), static_cast<double>(minValue),
                                       static_cast<double>(maxValue)));
}
