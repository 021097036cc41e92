// Reading a PNG file into premultiplied ARGB32 pixels for the window.
#pragma once

#include <filesystem>
#include <optional>

#include "ui/pixels.hpp"

namespace veyra::render {

// Images above these sizes are refused before any pixel memory is allocated.
inline constexpr int PNG_MAX_SIDE = 16384;
inline constexpr long long PNG_MAX_PIXELS = 40'000'000;

// nullopt when the file is missing, unreadable, not a PNG, truncated or too large.
std::optional<ui::Pixels> read_png_file(const std::filesystem::path& path);

}  // namespace veyra::render
