#pragma once
// Draws of one library surface gathered into a single hand-over to the
// renderer: two triangles a draw, each corner with the draw's colour. The
// library keeps the colour of its quadrilaterals as renderer state and ends
// its batch at every change, so particles of a thousand shades, drawn one by
// one, are a thousand batches (and, with the software renderer, a thousand
// buffers of the heap) a frame.
#include <array>
#include <cstdint>
#include <vector>

class CL_Rect;
class CL_Surface;

class SpriteBatch {
public:
    // Adds the surface at (x, y) as it stands (colour, scale, angle,
    // alignment): the corners and texels the library's own draw would use.
    void add(CL_Surface& surface, int x, int y);
    // Adds the part `from` of the surface to be drawn, as it is, with its top
    // left at (x, y), tinted with `argb` (0xAARRGGBB).
    void addPart(const CL_Rect& from, int x, int y, std::uint32_t argb);
    // Draws what was added with the surface's texture and empties the batch.
    void draw(CL_Surface& surface);

private:
    void addCorner(double x, double y, double z, const std::array<unsigned char, 4>& rgba, int u, int v);

    std::vector<double> corners_;       // x, y, z
    std::vector<unsigned char> colours_; // red, green, blue, alpha
    std::vector<int> texels_;           // u, v in pixels of the surface
};
