/*
 * Turns file bytes into window pixels, checking their sniffed format before any decoding starts.
 */
#include "render/png_file.hpp"

#include "render/window_pixels.hpp"

namespace veyra::render {

std::optional<render::Pixels> read_png_file(const std::filesystem::path& path) {
    try {
        const std::vector<std::uint8_t> bytes = read_image_file(path);
        if (sniff_format(bytes) != ImageFormat::png) return std::nullopt;
        return to_window_pixels(decode_image(bytes));
    } catch (const DecodeError&) {
        // Only DecodeError becomes nullopt; any other exception type passes through to the caller.
        return std::nullopt;
    }
}

}  // namespace veyra::render
