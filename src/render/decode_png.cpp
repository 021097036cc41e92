// PNG through libpng's simplified reader, which keeps its error jumps inside libpng's own C code:
// no longjmp ever crosses a C++ frame here.
#include <png.h>

#include <cstring>
#include <memory>
#include <string>

#include "render/decode_formats.hpp"

namespace veyra::render::decode_detail {

namespace {

std::uint32_t big_endian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

std::string libpng_message(const png_image& image) {
    return image.message[0] != '\0' ? std::string(image.message) : std::string("unknown libpng failure");
}

}  // namespace

Image decode_png(std::span<const std::uint8_t> bytes, Transparency alpha) {
    // The size comes from the first chunk, which a valid PNG must make IHDR; it is checked here
    // before libpng sees the image, so that our limits, not libpng's own, decide.
    constexpr std::size_t ihdr_end = 8 + 8 + 13;
    if (bytes.size() < ihdr_end || big_endian32(bytes.data() + 8) != 13 ||
        std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
        throw DecodeError("PNG image has no IHDR header");
    }
    check_size("PNG", big_endian32(bytes.data() + 16), big_endian32(bytes.data() + 20));

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        throw DecodeError("PNG header is invalid: " + libpng_message(image));
    }
    const std::unique_ptr<png_image, void (*)(png_imagep)> guard(&image, png_image_free);
    check_size("PNG", image.width, image.height);

    // BGRA bytes are the little-endian 0xAARRGGBB word of an ARGB32 surface, with straight alpha.
    // Untagged 16-bit samples are sRGB like everything else on screen (libpng would take them
    // for linear light and brighten them).
    image.format = PNG_FORMAT_BGRA;
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    Image out(static_cast<int>(image.width), static_cast<int>(image.height));
    if (png_image_finish_read(&image, nullptr, out.data(), out.stride(), nullptr) == 0) {
        throw DecodeError("PNG image is truncated or corrupt: " + libpng_message(image));
    }
    finish_alpha(out, alpha);
    return out;
}

}  // namespace veyra::render::decode_detail
