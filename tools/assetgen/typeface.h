#pragma once
// Glyphs from the DejaVu fonts through FreeType, as grey-level coverage.
#include <memory>
#include <string>
#include <vector>

#include "tools/assetgen/canvas.h"

namespace assets {

struct Glyph {
    int advance = 0;           // pen advance in whole pixels
    int left = 0, top = 0;     // bitmap origin relative to pen position and baseline
    int width = 0, rows = 0;
    std::vector<std::uint8_t> coverage; // rows x width grey levels
};

class Typeface {
public:
    // Throws std::runtime_error naming the file when it cannot be read.
    explicit Typeface(const std::string& fontFile);
    ~Typeface();
    Typeface(const Typeface&) = delete;
    Typeface& operator=(const Typeface&) = delete;

    void setPixelSize(int pixels);
    int ascender() const;  // whole pixels above the baseline at the current size
    Glyph glyph(unsigned codepoint) const;

    // Width of a UTF-8 free Latin-1 string at the current size.
    int measure(const std::string& latin1) const;
    // Draws text with its baseline at y.
    void draw(Canvas& canvas, const std::string& latin1, int x, int baselineY, Rgba colour) const;
    void drawCentred(Canvas& canvas, const std::string& latin1, int centreX, int baselineY, Rgba colour) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The two faces every generated image uses.
struct Typefaces {
    Typeface& sans;
    Typeface& bold;
    Typeface& condensedBold;
};

} // namespace assets
