// An owned block of premultiplied ARGB32 pixels: what the launcher hands to a window.
#pragma once

#include <cstdint>
#include <vector>

namespace veyra::render {

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // row-major, stride == width, premultiplied 0xAARRGGBB

    Pixels() = default;
    Pixels(int w, int h, std::uint32_t fill = 0) : width(w), height(h), argb(static_cast<std::size_t>(w) * h, fill) {}

    [[nodiscard]] bool empty() const { return width <= 0 || height <= 0; }
    [[nodiscard]] std::uint32_t at(int x, int y) const { return argb[static_cast<std::size_t>(y) * width + x]; }
};

}  // namespace veyra::render
