// The per-format decoders behind decode_image, and what they share. Not for use outside
// src/render/decode*.cpp.
//
// Threads: any thread; no shared state.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "render/decode.hpp"

namespace veyra::render::decode_detail {

// Throws DecodeError naming the exceeded limit unless a `width` x `height` image of `format_name`
// is within MAX_IMAGE_SIDE and MAX_IMAGE_PIXELS (and has pixels at all).
void check_size(std::string_view format_name, long long width, long long height);

// Turns rows of straight-alpha 0xAARRGGBB words into premultiplied ones, in place.
void premultiply_rows(Image& image);
// Makes rows of straight-alpha words opaque in their own colour, in place.
void drop_alpha_rows(Image& image);
// One of the two above, as `alpha` asks, on a freshly decoded straight-alpha image.
void finish_alpha(Image& image, Transparency alpha);

Image decode_png(std::span<const std::uint8_t> bytes, Transparency alpha);
// Reduced while decoding to the smallest size `large_enough` accepts, when it is given.
Image decode_jpeg(std::span<const std::uint8_t> bytes, const LargeEnough& large_enough = {});
Image decode_webp(std::span<const std::uint8_t> bytes, Transparency alpha);

}  // namespace veyra::render::decode_detail
