// Reading and comparing the pixels of rendered images in tests, and PNG bytes to feed decoders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render/image.hpp"

namespace veyra::testing {

// The straight-alpha colour of one pixel.
render::Rgba pixel_at(const render::Image& image, int x, int y);

// Pixels of the rectangle [x0, x1) x [y0, y1), in the images' own coordinates, that differ.
int differing_pixels(const render::Image& a, const render::Image& b, int x0, int y0, int x1, int y1);

// `over` composited at `alpha` onto the opaque `under`, as source-over gives it.
render::Rgba over_opaque(render::Rgba over, int alpha, render::Rgba under);

// Straight-alpha RGBA rows as PNG bytes.
std::string encode_png(int width, int height, const std::vector<std::uint8_t>& rgba);

// Packed 0xAARRGGBB rows written to `path` as a PNG; a failure is a test failure.
void write_png_file(const std::filesystem::path& path, int width, int height, const std::uint32_t* argb);

}  // namespace veyra::testing
