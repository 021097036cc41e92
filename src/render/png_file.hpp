// Reading a PNG file into premultiplied ARGB32 pixels for the window (the window's icon).
//
// Threads: any thread.
#pragma once

#include <filesystem>
#include <optional>

#include "render/decode.hpp"
#include "render/pixels.hpp"

namespace veyra::render {

// Images above these sizes are refused before any pixel memory is allocated.
inline constexpr int PNG_MAX_SIDE = MAX_IMAGE_SIDE;
inline constexpr long long PNG_MAX_PIXELS = MAX_IMAGE_PIXELS;

// nullopt when the file is missing, unreadable, not a PNG, truncated or too large.
std::optional<render::Pixels> read_png_file(const std::filesystem::path& path);

}  // namespace veyra::render
