#include "client/app/display/sprite_batch.h"

#include <algorithm>
#include <cmath>

#include <ClanLib/display.h>

// The library's header names this record of its surface drawing but leaves
// it out; this is its layout in the library we build on (the build refuses
// any other: client/drawing_library_build.cmake): where the image lands in
// pixels, its size there, and the point it turns about.
struct CL_Surface_TargetDrawParams1 {
    double pixDestX = 0;
    double pixDestY = 0;
    double destWidth = 0;
    double destHeight = 0;
    float hotspotX = 0;
    float hotspotY = 0;
};

namespace {

// Corners 0 to 3 go round an image from its top left; its two triangles
// share the diagonal from corner 0 to corner 2.
constexpr int triangleCorners[] = {0, 1, 2, 0, 2, 3};

unsigned char byteOf(double component)
{
    return static_cast<unsigned char>(std::lround(std::clamp(component, 0.0, 1.0) * 255.0));
}

// The parameters the library's draw at (x, y) builds from the surface.
CL_Surface_DrawParams2 paramsAt(const CL_Surface& s, int x, int y)
{
    CL_Surface_DrawParams2 p;
    p.srcX = 0;
    p.srcY = 0;
    p.srcWidth = s.get_width();
    p.srcHeight = s.get_height();
    p.destX = x;
    p.destY = y;
    p.destZ = 0;
    float red = 1, green = 1, blue = 1, alpha = 1;
    s.get_color(red, green, blue, alpha);
    p.red = red;
    p.green = green;
    p.blue = blue;
    p.alpha = alpha;
    s.get_blend_func(p.blend_src, p.blend_dest);
    p.blendfunc_src_alpha = p.blend_src;
    p.blendfunc_dest_alpha = p.blend_dest;
    float scaleX = 1, scaleY = 1;
    s.get_scale(scaleX, scaleY);
    p.scale_x = scaleX;
    p.scale_y = scaleY;
    s.get_alignment(p.translate_origin, p.translate_x, p.translate_y);
    p.rotate_angle = s.get_angle();
    // The game never tilts a surface out of the screen.
    p.rotate_pitch = 0;
    p.rotate_yaw = 0;
    s.get_rotation_hotspot(p.rotate_origin, p.rotate_x, p.rotate_y);
    p.sub_pixel_accuracy = false;
    return p;
}

} // namespace

void SpriteBatch::add(CL_Surface& surface, int x, int y)
{
    const CL_Surface_DrawParams2 wanted = paramsAt(surface, x, y);
    CL_Surface_TargetDrawParams1 placed;
    surface.setup_target_params(wanted, placed);
    CL_Surface_DrawParams1 quad;
    surface.setup_draw_params(wanted, &placed, quad);
    for (const int corner : triangleCorners)
        addCorner(quad.destX[corner], quad.destY[corner], quad.destZ,
                  {byteOf(quad.red[corner]), byteOf(quad.green[corner]), byteOf(quad.blue[corner]),
                   byteOf(quad.alpha[corner])},
                  quad.srcX[corner], quad.srcY[corner]);
}

void SpriteBatch::addPart(const CL_Rect& from, int x, int y, std::uint32_t argb)
{
    const int w = from.get_width(), h = from.get_height();
    const int cornerX[4] = {x, x + w, x + w, x}, cornerY[4] = {y, y, y + h, y + h};
    const int texelX[4] = {from.left, from.right, from.right, from.left};
    const int texelY[4] = {from.top, from.top, from.bottom, from.bottom};
    const auto channel = [argb](int shift) { return static_cast<unsigned char>((argb >> shift) & 0xff); };
    for (const int corner : triangleCorners)
        addCorner(cornerX[corner], cornerY[corner], 0.0, {channel(16), channel(8), channel(0), channel(24)},
                  texelX[corner], texelY[corner]);
}

void SpriteBatch::addCorner(double x, double y, double z, const std::array<unsigned char, 4>& rgba, int u, int v)
{
    corners_.insert(corners_.end(), {x, y, z});
    colours_.insert(colours_.end(), rgba.begin(), rgba.end());
    texels_.insert(texels_.end(), {u, v});
}

void SpriteBatch::draw(CL_Surface& surface)
{
    // The library draws a call of 512 triangles or more at once. A smaller
    // one it copies into its batch buffer, and when that buffer already
    // holds some it copies the colours of the part that does not fit with
    // eight times their length, over the memory beyond. So every call brings
    // at least 512, the rest empty triangles that cover no pixel.
    constexpr std::size_t drawnAtOnce = 512;
    const std::size_t triangles = corners_.size() / 9;
    if (triangles > 0) {
        const std::size_t padded = std::max(triangles, drawnAtOnce);
        corners_.resize(padded * 9, 0.0);
        colours_.resize(padded * 12, 0);
        texels_.resize(padded * 6, 0);
        CL_Display::draw_triangles(static_cast<unsigned int>(padded), true, corners_.data(), colours_.data(),
                                   texels_.data(), &surface);
    }
    corners_.clear();
    colours_.clear();
    texels_.clear();
}
