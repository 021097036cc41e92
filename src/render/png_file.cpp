#include "render/png_file.hpp"

#include <png.h>

#include <cstring>
#include <memory>

namespace veyra::render {

std::optional<ui::Pixels> read_png_file(const std::filesystem::path& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
    const std::unique_ptr<png_image, void (*)(png_imagep)> guard(&image, png_image_free);
    if (image.width == 0 || image.height == 0 || image.width > PNG_MAX_SIDE || image.height > PNG_MAX_SIDE ||
        static_cast<long long>(image.width) * image.height > PNG_MAX_PIXELS) {
        return std::nullopt;
    }
    // BGRA in memory is 0xAARRGGBB as a little-endian word; the simplified API premultiplies
    // nothing, so premultiply after reading.
    image.format = PNG_FORMAT_BGRA;
    ui::Pixels pixels(static_cast<int>(image.width), static_cast<int>(image.height));
    if (png_image_finish_read(&image, nullptr, pixels.argb.data(), 0, nullptr) == 0) return std::nullopt;
    for (std::uint32_t& px : pixels.argb) {
        const std::uint32_t a = px >> 24;
        if (a == 255) continue;
        const auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
        px = (a << 24) | (mul((px >> 16) & 0xFF) << 16) | (mul((px >> 8) & 0xFF) << 8) | mul(px & 0xFF);
    }
    return pixels;
}

}  // namespace veyra::render
