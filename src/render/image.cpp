/*
 * Owns a cairo image surface and converts colours to and from the premultiplied words it stores.
 * Each Image holds one surface reference of its own: copying makes a new surface and duplicates
 * the bytes, moving hands the pointer over and leaves the source empty. Direct pixel access goes
 * through data(), which flushes cairo first, and ends with mark_dirty() after writing.
 */
#include "render/image.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace veyra::render {

namespace {

// Far beyond any frame or card; keeps stride * height inside what cairo and int arithmetic hold.
constexpr int MAX_SIDE = 32767;

cairo_format_t cairo_format(Image::Format format) {
    return format == Image::Format::a8 ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32;
}

}  // namespace

std::uint32_t premultiply(Rgba c) {
    // Adding 127 rounds to nearest: 200 at alpha 128 becomes 100. At alpha 255 the channel is
    // unchanged.
    const auto mul = [a = std::uint32_t{c.a}](std::uint32_t v) { return (v * a + 127) / 255; };
    return (std::uint32_t{c.a} << 24) | (mul(c.r) << 16) | (mul(c.g) << 8) | mul(c.b);
}

Rgba unpremultiply(std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    if (a == 0) return {0, 0, 0, 0};
    // Rounding makes the way back inexact: 100 at alpha 128 gives 199, not the original 200. The
    // cap at 255 handles a word whose colour exceeds its alpha.
    const auto div = [a](std::uint32_t v) { return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (v * 255 + a / 2) / a)); };
    return {div((argb >> 16) & 0xFF), div((argb >> 8) & 0xFF), div(argb & 0xFF), static_cast<std::uint8_t>(a)};
}

Image::Image(int width, int height, Format format) : format_(format) {
    if (width < 0 || height < 0 || width > MAX_SIDE || height > MAX_SIDE) {
        throw std::invalid_argument("image size out of range");
    }
    surface_ = cairo_image_surface_create(cairo_format(format), width, height);
    // cairo reports failure through the status of a non-null surface. The destructor does not run
    // when a constructor throws, so the surface is released here.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        throw std::bad_alloc();
    }
    width_ = width;
    height_ = height;
    // cairo may pad rows, so step between them by stride, not by width: an A8 image 5 wide has a
    // stride of 8.
    stride_ = cairo_image_surface_get_stride(surface_);
}

Image Image::filled(int width, int height, Rgba colour) {
    Image image(width, height);
    const std::uint32_t word = premultiply(colour);
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = image.row32(y);
        std::fill(row, row + width, word);
    }
    image.mark_dirty();
    return image;
}

Image::Image(const Image& other) : format_(other.format_) {
    if (other.empty()) return;
    Image copy(other.width_, other.height_, other.format_);
    if (other.height_ > 0) {
        // Equal width and format give equal strides, so one block copy covers all rows, padding
        // included. The cast comes before the multiplication because the largest image has more
        // bytes than an int can hold.
        std::memcpy(copy.data(), other.data(), static_cast<std::size_t>(other.stride_) * other.height_);
    }
    copy.mark_dirty();
    *this = std::move(copy);
}

Image& Image::operator=(const Image& other) {
    // The copy is complete before this image's surface is released, so a failed allocation leaves
    // the old picture intact.
    if (this != &other) *this = Image(other);
    return *this;
}

Image::Image(Image&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      stride_(std::exchange(other.stride_, 0)),
      format_(other.format_) {}

Image& Image::operator=(Image&& other) noexcept {
    if (this != &other) {
        if (surface_ != nullptr) cairo_surface_destroy(surface_);
        surface_ = std::exchange(other.surface_, nullptr);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        stride_ = std::exchange(other.stride_, 0);
        format_ = other.format_;
    }
    return *this;
}

Image::~Image() {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

std::uint8_t* Image::data() {
    if (surface_ == nullptr) return nullptr;
    // Finishes any pending cairo drawing so that the bytes are current. This happens on each call,
    // so take a row pointer once per row, not per pixel.
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

const std::uint8_t* Image::data() const {
    if (surface_ == nullptr) return nullptr;
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

void Image::mark_dirty() {
    if (surface_ != nullptr) cairo_surface_mark_dirty(surface_);
}

std::uint32_t Image::pixel(int x, int y) const {
    if (format_ == Format::a8) return row8(y)[x];
    return row32(y)[x];
}

}  // namespace veyra::render
