#include "render/resample.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "base/thread_slot.hpp"
#include "render/image_ops.hpp"
#include "render/resample_kernels.hpp"

namespace veyra::render {

namespace resample_detail {

namespace {

double sinc(double x) {
    if (x == 0.0) return 1.0;
    x = x * std::numbers::pi;
    return std::sin(x) / x;
}

double lanczos(double x) {
    if (-3.0 <= x && x < 3.0) return sinc(x) * sinc(x / 3);
    return 0.0;
}

double bicubic(double x) {
    constexpr double a = -0.5;
    if (x < 0.0) x = -x;
    if (x < 1.0) return ((a + 2.0) * x - (a + 3.0)) * x * x + 1;
    if (x < 2.0) return (((x - 5) * x + 8) * x - 4) * a;
    return 0.0;
}

// The taps of one axis. The arithmetic, down to the order of the floating-point operations, is
// Pillow's, so that the fixed-point coefficients, and with them the pixels, come out the same.
Taps make_taps(int in_size, int out_size, Filter filter) {
    const auto kernel = filter == Filter::lanczos ? lanczos : bicubic;
    const double reach = filter == Filter::lanczos ? 3.0 : 2.0;
    const double scale = static_cast<double>(in_size) / out_size;
    const double filterscale = std::max(scale, 1.0);
    const double support = reach * filterscale;
    const int window = static_cast<int>(std::ceil(support)) * 2 + 1;

    Taps taps;
    taps.stride = window + 1;  // even, so that taps can be read in pairs
    taps.first.resize(static_cast<std::size_t>(out_size));
    taps.count.resize(static_cast<std::size_t>(out_size));
    taps.k.assign(static_cast<std::size_t>(out_size) * static_cast<std::size_t>(taps.stride), 0);
    std::vector<double> weights(static_cast<std::size_t>(window));
    for (int i = 0; i < out_size; ++i) {
        const double center = (i + 0.5) * scale;
        const double ss = 1.0 / filterscale;
        // Cut toward zero, not rounded: the window bounds are Pillow's to the pixel.
        const int first =
            std::max(0, static_cast<int>(center - support + 0.5));  // NOLINT(bugprone-incorrect-roundings)
        const int end =
            std::min(in_size, static_cast<int>(center + support + 0.5));  // NOLINT(bugprone-incorrect-roundings)
        const int n = std::clamp(end - first, 0, window);
        double total = 0.0;
        for (int j = 0; j < n; ++j) {
            const double w = kernel((j + first - center + 0.5) * ss);
            weights[static_cast<std::size_t>(j)] = w;
            total += w;
        }
        std::int32_t* k = &taps.k[static_cast<std::size_t>(i) * static_cast<std::size_t>(taps.stride)];
        for (int j = 0; j < n; ++j) {
            double w = weights[static_cast<std::size_t>(j)];
            if (total != 0.0) w /= total;
            const double fixed = w * (1 << PRECISION_BITS);
            k[j] = static_cast<std::int32_t>(w < 0 ? -0.5 + fixed : 0.5 + fixed);
        }
        taps.first[static_cast<std::size_t>(i)] = first;
        taps.count[static_cast<std::size_t>(i)] = n;
    }
    return taps;
}

struct Passes {
    void (*horizontal)(const RowsJob&);
    void (*vertical)(const ColumnsJob&);
};

Passes passes_for(Kernels kernels) {
    if (kernels == Kernels::fastest && avx2_available()) return {horizontal_avx2, vertical_avx2};
    return {horizontal_portable, vertical_portable};
}

// The frame is reduced with the same sizes every frame: the taps of the last few axes are kept,
// per thread, rather than computed again with their thousands of sines.
std::shared_ptr<const Taps> taps_for(int in_size, int out_size, Filter filter) {
    struct Entry {
        int in_size = 0;
        int out_size = 0;
        Filter filter = Filter::lanczos;
        std::shared_ptr<const Taps> taps;
    };
    constexpr std::size_t KEPT = 4;
    static ThreadSlot<std::array<Entry, KEPT>>& slot = *new ThreadSlot<std::array<Entry, KEPT>>();
    std::array<Entry, KEPT>& kept = slot.get();  // most recently used first
    for (std::size_t i = 0; i < KEPT; ++i) {
        if (kept[i].taps && kept[i].in_size == in_size && kept[i].out_size == out_size && kept[i].filter == filter) {
            std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i),
                        kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return kept.front().taps;
        }
    }
    auto taps = std::make_shared<const Taps>(make_taps(in_size, out_size, filter));
    std::rotate(kept.begin(), kept.end() - 1, kept.end());
    kept.front() = Entry{in_size, out_size, filter, taps};
    return taps;
}

// Below this many multiply-adds per channel a second thread costs more than it saves.
constexpr double THREADED_WORK = 2'000'000;

// Rows resampled along x at a time: what the vector pass handles best.
constexpr int ROW_GROUP = 4;

// Pixel pointers are taken once, on the calling thread: asking a surface for its data flushes it,
// which is not something two threads may do at once.
struct Plan {
    const std::uint8_t* src;
    std::ptrdiff_t src_stride;
    int src_height;
    std::uint8_t* dst;
    std::ptrdiff_t dst_stride;
    int width;
    int height;
    const Taps* across;  // null when the width stays
    const Taps* down;    // null when the height stays
    Passes passes;
};

// Output rows [y0, y1) when only the width changes.
void run_across(const Plan& plan, int y0, int y1) {
    std::vector<const std::uint8_t*> src;
    std::vector<std::uint8_t*> dst;
    for (int y = y0; y < y1; ++y) {
        src.push_back(plan.src + y * plan.src_stride);
        dst.push_back(plan.dst + y * plan.dst_stride);
    }
    plan.passes.horizontal({plan.across, src.data(), dst.data(), y1 - y0, AlphaClamp::on});
}

// Output rows [y0, y1) when only the height changes.
void run_down(const Plan& plan, int y0, int y1) {
    const Taps& down = *plan.down;
    std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(down.stride));
    for (int y = y0; y < y1; ++y) {
        const auto i = static_cast<std::size_t>(y);
        for (int j = 0; j < down.count[i]; ++j)
            rows[static_cast<std::size_t>(j)] = plan.src + (down.first[i] + j) * plan.src_stride;
        plan.passes.vertical({rows.data(), &down.k[i * static_cast<std::size_t>(down.stride)], down.count[i],
                              plan.dst + y * plan.dst_stride, plan.width, AlphaClamp::on});
    }
}

// Output rows [y0, y1) when both sizes change. Source rows are resampled along x just before the
// column pass needs them, into a small ring of rows that stays in cache, each row once.
void run_both(const Plan& plan, int y0, int y1) {
    const Taps& down = *plan.down;
    const int capacity = down.stride + ROW_GROUP;
    const std::ptrdiff_t ring_stride = static_cast<std::ptrdiff_t>(plan.width) * 4;
    const std::unique_ptr<std::uint8_t[]> ring(new std::uint8_t[static_cast<std::size_t>(capacity * ring_stride)]);
    const auto slot = [&](int src_row) { return ring.get() + (src_row % capacity) * ring_stride; };

    const int src_end = down.first[static_cast<std::size_t>(y1 - 1)] + down.count[static_cast<std::size_t>(y1 - 1)];
    int next = down.first[static_cast<std::size_t>(y0)];
    const std::uint8_t* group_src[ROW_GROUP];
    std::uint8_t* group_dst[ROW_GROUP];
    std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(down.stride));
    for (int y = y0; y < y1; ++y) {
        const auto i = static_cast<std::size_t>(y);
        // Rows already in the ring from earlier output rows stay: `first` never decreases, and
        // the ring holds every row an output row reads plus a group read ahead.
        while (next < down.first[i] + down.count[i]) {
            const int n = std::min(ROW_GROUP, src_end - next);
            for (int r = 0; r < n; ++r) {
                group_src[r] = plan.src + (next + r) * plan.src_stride;
                group_dst[r] = slot(next + r);
            }
            plan.passes.horizontal({plan.across, group_src, group_dst, n, AlphaClamp::off});
            next += n;
        }
        for (int j = 0; j < down.count[i]; ++j)
            rows[static_cast<std::size_t>(j)] = slot(down.first[i] + j);
        plan.passes.vertical({rows.data(), &down.k[i * static_cast<std::size_t>(down.stride)], down.count[i],
                              plan.dst + y * plan.dst_stride, plan.width, AlphaClamp::on});
    }
}

void run_rows(const Plan& plan, int y0, int y1) {
    if (plan.across != nullptr && plan.down != nullptr) {
        run_both(plan, y0, y1);
    } else if (plan.across != nullptr) {
        run_across(plan, y0, y1);
    } else {
        run_down(plan, y0, y1);
    }
}

double work_of(const Plan& plan) {
    double work = 0;
    if (plan.across != nullptr) {
        work += static_cast<double>(plan.src_height) * plan.width * plan.across->stride / 2;
    }
    if (plan.down != nullptr) work += static_cast<double>(plan.height) * plan.width * plan.down->stride / 2;
    return work;
}

}  // namespace

Image resize_with(const Image& image, int width, int height, Filter filter, Kernels kernels) {
    if (image.empty() || image.width() < 1 || image.height() < 1)
        throw std::invalid_argument("resize of an empty image");
    return resize_with(image, PixelRect{0, 0, image.width(), image.height()}, width, height, filter, kernels);
}

Image resize_with(const Image& image, const PixelRect& from, int width, int height, Filter filter, Kernels kernels) {
    if (image.format() != Image::Format::argb32) throw std::invalid_argument("resize needs an ARGB32 image");
    if (image.empty() || image.width() < 1 || image.height() < 1)
        throw std::invalid_argument("resize of an empty image");
    if (from.width < 1 || from.height < 1 || from.left < 0 || from.top < 0 || from.left > image.width() - from.width ||
        from.top > image.height() - from.height) {
        throw std::invalid_argument("resize of a rectangle outside the image");
    }
    if (width < 1 || height < 1) throw std::invalid_argument("resize to a size below 1");
    if (width == from.width && height == from.height) {
        if (width == image.width() && height == image.height()) return image;
        return crop(image, from.left, from.top, from.left + from.width, from.top + from.height);
    }

    const std::shared_ptr<const Taps> across = width != from.width ? taps_for(from.width, width, filter) : nullptr;
    const std::shared_ptr<const Taps> down = height != from.height ? taps_for(from.height, height, filter) : nullptr;
    Image out(width, height);
    const std::uint8_t* origin =
        image.data() + static_cast<std::ptrdiff_t>(from.top) * image.stride() + static_cast<std::ptrdiff_t>(from.left) * 4;
    const Plan plan{origin, image.stride(), from.height, out.data(), out.stride(),
                    width,  height,         across.get(), down.get(), passes_for(kernels)};

    const bool two_threads = height >= 2 && work_of(plan) >= THREADED_WORK && std::thread::hardware_concurrency() >= 2;
    const int middle = two_threads ? height / 2 : height;
    // The halves write disjoint output rows and read only shared, unchanging input.
    std::exception_ptr failure;
    std::thread helper;
    if (middle < height) {
        try {
            helper = std::thread([&] {
                try {
                    run_rows(plan, middle, height);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            run_rows(plan, middle, height);  // no thread to be had: the calling thread does it all
        }
    }
    try {
        run_rows(plan, 0, middle);
    } catch (...) {
        if (helper.joinable()) helper.join();
        throw;
    }
    if (helper.joinable()) helper.join();
    if (failure) std::rethrow_exception(failure);
    out.mark_dirty();
    return out;
}

}  // namespace resample_detail

Image resize(const Image& image, int width, int height, Filter filter) {
    return resample_detail::resize_with(image, width, height, filter, resample_detail::Kernels::fastest);
}

Image resize(const Image& image, const PixelRect& from, int width, int height, Filter filter) {
    return resample_detail::resize_with(image, from, width, height, filter, resample_detail::Kernels::fastest);
}

ImageSize thumbnail_size(int width, int height, int max_width, int max_height) {
    if (width < 1 || height < 1 || max_width < 1 || max_height < 1) {
        throw std::invalid_argument("thumbnail sizes must be at least 1");
    }
    if (max_width >= width && max_height >= height) return {width, height};
    const double aspect = static_cast<double>(width) / height;
    // Of the whole numbers below and above `number`, the one whose `error` is smaller (the lower
    // one on a tie), and at least 1.
    const auto nearest = [](double number, auto error) {
        const double low = std::floor(number);
        const double high = std::ceil(number);
        return std::max(static_cast<int>(error(high) < error(low) ? high : low), 1);
    };
    if (static_cast<double>(max_width) / max_height >= aspect) {
        return {nearest(max_height * aspect, [&](double n) { return std::abs(aspect - n / max_height); }), max_height};
    }
    return {max_width,
            nearest(max_width / aspect, [&](double n) { return n == 0 ? 0.0 : std::abs(aspect - max_width / n); })};
}

Image thumbnail(const Image& image, int max_width, int max_height, Filter filter) {
    const ImageSize size = thumbnail_size(image.width(), image.height(), max_width, max_height);
    return resize(image, size.width, size.height, filter);
}

}  // namespace veyra::render
