// Resizing premultiplied ARGB32 images with Lanczos (a = 3) and bicubic (a = -0.5) filters, as
// Pillow, the imaging library the screens were designed with, does it: two separable passes, rows first
// then columns, 8 bits between them; the filter's support is widened by the reduction factor so
// that a reduction averages every source pixel; taps are normalised to sum to one and held in
// fixed point. Premultiplied input means colour never bleeds out of transparent pixels.
//
// Threads: any thread, on images it owns. A large resize splits its rows between the calling
// thread and one helper thread it starts and joins; the result does not depend on the split.
#pragma once

#include "render/image.hpp"

namespace veyra::render {

enum class Filter { lanczos, bicubic };

struct ImageSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// `image` resampled to `width` x `height`. The same size gives a copy. Throws
// std::invalid_argument for an A8 mask, an empty image or a size below 1.
[[nodiscard]] Image resize(const Image& image, int width, int height, Filter filter);

// A rectangle of an image's pixels.
struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The pixels of `from` resampled to `width` x `height`: the same as resizing a crop of them,
// without making the crop. Throws std::invalid_argument as resize does, and for a rectangle that
// is empty or not inside the image.
[[nodiscard]] Image resize(const Image& image, const PixelRect& from, int width, int height, Filter filter);

// The size a `width` x `height` image is reduced to so that it fits in `max_width` x
// `max_height` with its aspect kept: the side that limits is taken whole, the other rounded to
// the whole number that keeps the aspect closest, never below 1. An image that already fits keeps
// its size; nothing is ever enlarged.
[[nodiscard]] ImageSize thumbnail_size(int width, int height, int max_width, int max_height);

// `image` reduced to thumbnail_size with `filter` (a copy when it already fits).
[[nodiscard]] Image thumbnail(const Image& image, int max_width, int max_height, Filter filter);

namespace resample_detail {

enum class Kernels { fastest, portable };

// resize with a chosen set of inner loops, so that tests can hold the portable ones to the same
// results as the vector ones.
[[nodiscard]] Image resize_with(const Image& image, int width, int height, Filter filter, Kernels kernels);
[[nodiscard]] Image resize_with(const Image& image, const PixelRect& from, int width, int height, Filter filter,
                                Kernels kernels);

}  // namespace resample_detail

}  // namespace veyra::render
