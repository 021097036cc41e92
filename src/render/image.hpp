// The one raster type of the launcher: a cairo image surface, premultiplied ARGB32 for pictures
// and A8 for masks. Copies are deep; moves are cheap. Drawing, decoding and the filters work on it;
// conversion to straight alpha happens only at the edges (decoders, the window).
//
// Threads: an Image belongs to one thread at a time; decoding may happen on a worker and the
// result be handed over to the user-interface thread.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

namespace veyra::render {

// A colour with its straight (not premultiplied) alpha, as the palette and the drawing calls give it.
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Premultiplied 0xAARRGGBB, the word an ARGB32 surface stores per pixel.
std::uint32_t premultiply(Rgba colour);
Rgba unpremultiply(std::uint32_t argb);

class Image {
public:
    enum class Format { argb32, a8 };

    // An empty image: no surface, width and height 0.
    Image() = default;
    // A new image, fully transparent (or zero coverage for a mask). Throws std::bad_alloc when
    // cairo cannot make the surface and std::invalid_argument for a negative or oversized side.
    Image(int width, int height, Format format = Format::argb32);
    // A new image filled with `colour`.
    static Image filled(int width, int height, Rgba colour);

    Image(const Image& other);
    Image& operator=(const Image& other);
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    ~Image();

    [[nodiscard]] bool empty() const { return surface_ == nullptr; }
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] int stride() const { return stride_; }
    [[nodiscard]] Format format() const { return format_; }

    // Raw pixel rows. Callers that write through them call mark_dirty() afterwards so that cairo
    // drops anything it derived from the old pixels.
    [[nodiscard]] std::uint8_t* data();
    [[nodiscard]] const std::uint8_t* data() const;
    [[nodiscard]] std::uint32_t* row32(int y) { return reinterpret_cast<std::uint32_t*>(data() + static_cast<std::ptrdiff_t>(y) * stride_); }
    [[nodiscard]] const std::uint32_t* row32(int y) const {
        return reinterpret_cast<const std::uint32_t*>(data() + static_cast<std::ptrdiff_t>(y) * stride_);
    }
    [[nodiscard]] std::uint8_t* row8(int y) { return data() + static_cast<std::ptrdiff_t>(y) * stride_; }
    [[nodiscard]] const std::uint8_t* row8(int y) const { return data() + static_cast<std::ptrdiff_t>(y) * stride_; }
    void mark_dirty();

    // One pixel: the premultiplied ARGB word, or for a mask its coverage in the low byte.
    [[nodiscard]] std::uint32_t pixel(int x, int y) const;

    // The surface, for drawing through cairo. Owned by the image.
    [[nodiscard]] cairo_surface_t* surface() const { return surface_; }

private:
    cairo_surface_t* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    Format format_ = Format::argb32;
};

}  // namespace veyra::render
