// The raster work of a frame: the Lanczos reduction of the 2000 x 1336 surface to the 1000 x 668
// window (every frame), and the background's bicubic enlargement and blur (once per art).
//
// resize_bench [--image=PATH] [Google Benchmark flags]
// With --image, the frame is that PNG (resize_vs_pillow.sh passes the one Pillow reads too);
// without it, a busy picture of gradients and noise made here with a fixed seed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "render/blur.hpp"
#include "render/decode.hpp"
#include "render/resample.hpp"

namespace {

using veyra::render::Filter;
using veyra::render::Image;

std::string image_path;

Image made_frame(int w, int h) {
    std::mt19937 rng(20240607);
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = img.row32(y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t n = rng();
            const std::uint32_t a = (x / 97 + y / 61) % 3 == 0 ? 160 + (n >> 27) : 255;
            const auto channel = [&](std::uint32_t base, int shift) {
                const std::uint32_t v = (base + ((n >> shift) & 63)) & 0xFF;
                return (v * a + 127) / 255;
            };
            row[x] = (a << 24) | (channel(x * 255U / static_cast<std::uint32_t>(w), 0) << 16) |
                     (channel(y * 255U / static_cast<std::uint32_t>(h), 6) << 8) | channel((x ^ y) & 0xFF, 12);
        }
    }
    img.mark_dirty();
    return img;
}

const Image& frame() {
    static const Image image =
        image_path.empty() ? made_frame(2000, 1336) : veyra::render::decode_image_file(image_path);
    return image;
}

void BM_LanczosReduceFrame(benchmark::State& state) {
    const Image& src = frame();
    for (auto _ : state) {
        Image out = veyra::render::resize(src, 1000, 668, Filter::lanczos);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_LanczosReduceFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LanczosReduceFramePortable(benchmark::State& state) {
    const Image& src = frame();
    for (auto _ : state) {
        Image out = veyra::render::resample_detail::resize_with(src, 1000, 668, Filter::lanczos,
                                                                veyra::render::resample_detail::Kernels::portable);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_LanczosReduceFramePortable)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BackgroundReduceBlurEnlarge(benchmark::State& state) {
    const Image& src = frame();
    for (auto _ : state) {
        const Image small = veyra::render::resize(src, 500, 334, Filter::lanczos);
        const Image blurred = veyra::render::gaussian_blur(small, 3.0);
        Image out = veyra::render::resize(blurred, 2000, 1336, Filter::bicubic);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BackgroundReduceBlurEnlarge)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--image=", 8) == 0) {
            image_path = argv[i] + 8;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        (void)frame();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "resize_bench: %s\n", e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
