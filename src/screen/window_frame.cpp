/*
 * Compares the drawn surface's size with the window's, then either hands the surface back or
 * resamples it to the window's exact size. One classification picks the path, and each path bumps
 * its own process-wide counter before producing the image; the two resampling paths are also timed
 * for the trace.
 */
#include "screen/window_frame.hpp"

#include <atomic>

#include "base/trace.hpp"
#include "render/resample.hpp"

namespace veyra::screen {

namespace {

// Relaxed order is enough since no other data is published through these counters; three loads
// made during a frame may not form one snapshot.
std::atomic<std::uint64_t> as_drawn_count{0};
std::atomic<std::uint64_t> reduced_count{0};
std::atomic<std::uint64_t> enlarged_count{0};

}  // namespace

FrameFit frame_fit(ui::Size surface, ui::Size window) {
    if (surface.width == window.width && surface.height == window.height) return FrameFit::AsDrawn;
    // One smaller side is enough: 2000 x 1336 into 2100 x 1000 counts as reduced although its
    // width grows.
    if (window.width < surface.width || window.height < surface.height) return FrameFit::Reduced;
    return FrameFit::Enlarged;
}

render::Image fit_to_window(render::Image surface, ui::Size window) {
    switch (frame_fit({surface.width(), surface.height()}, window)) {
    case FrameFit::AsDrawn:
        as_drawn_count.fetch_add(1, std::memory_order_relaxed);
        return surface;
    case FrameFit::Reduced: {
        // Lives until the return expression has been evaluated, so the resize is inside the
        // measured time.
        const trace::TaskTimer timer("frame reduction");
        reduced_count.fetch_add(1, std::memory_order_relaxed);
        return render::resize(surface, window.width, window.height, render::Filter::lanczos);
    }
    case FrameFit::Enlarged: {
        const trace::TaskTimer timer("frame enlargement");
        enlarged_count.fetch_add(1, std::memory_order_relaxed);
        return render::resize(surface, window.width, window.height, render::Filter::lanczos);
    }
    }
    return surface;
}

FrameFitCounts frame_fit_counts() {
    return {as_drawn_count.load(std::memory_order_relaxed), reduced_count.load(std::memory_order_relaxed),
            enlarged_count.load(std::memory_order_relaxed)};
}

const char* frame_fit_name(FrameFit fit) {
    switch (fit) {
    case FrameFit::AsDrawn: return "frame-shown-as-drawn";
    case FrameFit::Reduced: return "frame-reduced";
    case FrameFit::Enlarged: return "frame-enlarged";
    }
    return "frame";
}

}  // namespace veyra::screen
