// WebP through libwebp's one-shot decoder, which fails on a short bitstream rather than returning
// what it had.
#include <webp/decode.h>

#include <cstddef>
#include <string>

#include "render/decode_formats.hpp"

namespace veyra::render::decode_detail {

Image decode_webp(std::span<const std::uint8_t> bytes, Transparency alpha) {
    WebPBitstreamFeatures features{};
    const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
    if (status != VP8_STATUS_OK) {
        throw DecodeError("WebP header is invalid or truncated (libwebp status " +
                          std::to_string(static_cast<int>(status)) + ")");
    }
    check_size("WebP", features.width, features.height);
    if (features.has_animation != 0) throw DecodeError("animated WebP images are not supported");

    // BGRA bytes are the little-endian 0xAARRGGBB word, with straight alpha.
    Image out(features.width, features.height);
    const auto buffer_size = static_cast<std::size_t>(out.stride()) * static_cast<std::size_t>(out.height());
    if (WebPDecodeBGRAInto(bytes.data(), bytes.size(), out.data(), buffer_size, out.stride()) == nullptr) {
        throw DecodeError("WebP image is truncated or corrupt");
    }
    finish_alpha(out, alpha);
    return out;
}

}  // namespace veyra::render::decode_detail
