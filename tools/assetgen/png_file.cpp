/*
 * Encodes an RGBA pixel buffer into PNG bytes in memory with libpng. A write callback appends each
 * chunk libpng produces to a vector, so no file is touched. The size is checked before libpng
 * starts, and any later libpng error long-jumps back into encodePng, which frees the structs and
 * throws.
 */
#include "tools/assetgen/png_file.h"

#include <png.h>

#include <stdexcept>

namespace assets {

namespace {
// libpng calls this with each piece of output; the io pointer is the vector handed to
// png_set_write_fn.
void appendData(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void noFlush(png_structp) {}
} // namespace

std::vector<std::uint8_t> encodePng(int width, int height, const std::vector<std::uint8_t>& rgba)
{
    // Each pixel takes four bytes, so a 3 by 2 image needs exactly 24 bytes; any other size throws
    // before libpng is created.
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4)
        throw std::runtime_error("encodePng: pixel data does not match the size");
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("encodePng: libpng could not start");
    }
    // libpng reports errors by longjmp to this point, which destroys both structs before throwing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("encodePng: libpng failed");
    }
    png_set_write_fn(png, &out, appendData, noFlush);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Row y starts at byte y * width * 4 of the buffer.
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(&rgba[static_cast<std::size_t>(y) * width * 4]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace assets
