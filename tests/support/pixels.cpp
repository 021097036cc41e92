/*
 * Reads and compares rendered pixels, works out the blend a test expects, and turns raw rows into
 * PNG bytes. Both PNG writers call libpng twice, first to learn the size and then to fill a buffer
 * of that size. After a failed check encode_png carries on, as it must return a string, while
 * write_png_file returns at once.
 */
#include "support/pixels.hpp"

#include <png.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

namespace veyra::testing {

render::Rgba pixel_at(const render::Image& image, int x, int y) { return render::unpremultiply(image.pixel(x, y)); }

int differing_pixels(const render::Image& a, const render::Image& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) n += a.pixel(x, y) != b.pixel(x, y);
    }
    return n;
}

render::Rgba over_opaque(render::Rgba over, int alpha, render::Rgba under) {
    const auto mix = [alpha](int o, int u) {
        // Rounded to nearest, not truncated: o = 200 over u = 100 at alpha 128 gives 38300 / 255 =
        // 150.2, so 150.
        return static_cast<std::uint8_t>(std::lround((o * alpha + u * (255 - alpha)) / 255.0));
    };
    return {mix(over.r, under.r), mix(over.g, under.g), mix(over.b, under.b), 255};
}

std::string encode_png(int width, int height, const std::vector<std::uint8_t>& rgba) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, libpng only stores the needed byte count in `size`; the row stride of 0
    // means tightly packed rows.
    EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr), 0);
    std::string out(size, '\0');
    EXPECT_NE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr), 0);
    out.resize(size);
    return out;
}

void write_png_file(const std::filesystem::path& path, int width, int height, const std::uint32_t* argb) {
    // Through memory: libpng's own file writer takes a narrow path, which Windows reads in the
    // ANSI code page.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;  // a little-endian 0xAARRGGBB word, byte by byte
    png_alloc_size_t size = 0;
    ASSERT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, argb, 0, nullptr), 0) << path;
    std::string bytes(size, '\0');
    ASSERT_NE(png_image_write_to_memory(&image, bytes.data(), &size, 0, argb, 0, nullptr), 0) << path;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(size));
    // Closed before the check, so that a failure to flush the last buffered bytes also fails the
    // test.
    out.close();
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

}  // namespace veyra::testing
