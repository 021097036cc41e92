// One frame of the launcher's screen with every zone filled: the feeds of a busy day in `st`
// (news with a long article, highlights, three live streams, six videos, three worlds), decoded
// thumbnails in `_thumbs`, and the committed background art. The launcher sits on a headless
// window and starts no workers, so only drawing is timed.
//
//   BM_Compose                 `_compose()`: every zone on the 2000 x 1336 surface, then the
//                              Lanczos reduction to 1000 x 668
//   BM_Render                  `render()`: the same, handed to the window
//   BM_RenderAtScale           `render()` on a display at 100 % (/100), 150 % (/150) and 200 %
//                              (/200): the surface reduced to 1000 x 668, reduced to 1500 x 1002,
//                              and shown as drawn at 2000 x 1336
//   BM_ComposeWhileDownloading the frame the drain redraws during an update: the status line and
//                              the progress change every time
//   BM_ComposeArticleOpen      the frame with the long article open, as the wheel scrolls it
//   BM_ComposeServerListOpen   the frame with the server list open, over the usual status feed
//                              (/0), one whose first world has a 5 MB name (/1), one of 100,000
//                              worlds (/2), and the 13 first of those, all the window shows (/3):
//                              an outsized feed must cost what its visible part does
//
// frame_bench [Google Benchmark flags]; frame_vs_pillow.sh runs it beside the Pillow reference.
// Each benchmark reports the median (and mean, spread) of 21 repetitions.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>

#include "base/json_value.hpp"
#include "demo_screen.hpp"
#include "render/image.hpp"
#include "shell/launcher.hpp"

namespace {

using veyra::bench::ARTICLE;
using veyra::bench::demo;
using veyra::bench::demo_online;
using veyra::bench::object;
using veyra::json::Array;
using veyra::json::Object;
using veyra::render::Image;

constexpr int REPETITIONS = 21;

bool ready(benchmark::State& state) {
    if (!demo().has_art()) {
        state.SkipWithError("no background art: the assets folder has no readable background.jpg");
        return false;
    }
    return true;
}

void BM_Compose(benchmark::State& state) {
    if (!ready(state)) return;
    veyra::Launcher& l = *demo().launcher;
    for (auto _ : state) {
        Image frame = l._compose();
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_Compose)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

void BM_Render(benchmark::State& state) {
    if (!ready(state)) return;
    veyra::Launcher& l = *demo().launcher;
    for (auto _ : state)
        l.render();
    benchmark::DoNotOptimize(demo().window.last_frame());
}
BENCHMARK(BM_Render)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

void BM_RenderAtScale(benchmark::State& state) {
    if (!ready(state)) return;
    veyra::Launcher& l = *demo().launcher;
    // The change of scale remakes the play button's frames; that is once per scale, not per frame.
    demo().window.change_display_scale(static_cast<double>(state.range(0)) / 100.0);
    for (auto _ : state)
        l.render();
    benchmark::DoNotOptimize(demo().window.last_frame());
    state.counters["window_px"] = static_cast<double>(demo().window.window_size().width);
    demo().window.change_display_scale(1.0);
}
BENCHMARK(BM_RenderAtScale)
    ->Arg(100)
    ->Arg(150)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

void BM_ComposeWhileDownloading(benchmark::State& state) {
    if (!ready(state)) return;
    veyra::Launcher& l = *demo().launcher;
    int step = 0;
    for (auto _ : state) {
        ++step;
        l.st.progress = (step % 1000) / 1000.0;
        l.st.status = "Baixando " + std::to_string(step % 5000) + "/5000 arquivos - 24,3 MB/s - 1 min restante";
        ++l._versions.status;  // as the drain does for a status message
        Image frame = l._compose();
        benchmark::DoNotOptimize(frame.data());
    }
    l.st.status = "Baixando arquivos do cliente...";
    l.st.progress = 0.42;
    ++l._versions.status;
}
BENCHMARK(BM_ComposeWhileDownloading)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

void BM_ComposeArticleOpen(benchmark::State& state) {
    if (!ready(state)) return;
    veyra::Launcher& l = *demo().launcher;
    l.st.modal = veyra::Article{
        "Update", "14/12", "Atualizacao 2.4: a Forja dos Ancestrais", std::string(ARTICLE), std::nullopt, std::nullopt};
    // The body is laid out on its own thread after the first frame that shows the article.
    benchmark::DoNotOptimize(l._compose().data());
    demo().settle_article();
    int step = 0;
    for (auto _ : state) {
        l.st.modal->scroll = (step++ % 8) * 40;
        Image frame = l._compose();
        benchmark::DoNotOptimize(frame.data());
    }
    l.st.modal.reset();
}
BENCHMARK(BM_ComposeArticleOpen)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

// The status feed of each BM_ComposeServerListOpen case.
Object server_list_feed(std::int64_t shape) {
    Object feed = demo_online();
    if (shape == 1) {
        Array worlds = *feed[0].value.if_array();
        worlds[0] = object({{"nome", std::string(5'000'000, 'A')}, {"tipo", "PvE"}, {"online", 1287}, {"up", true}});
        feed[0].value = std::move(worlds);
    } else if (shape >= 2) {
        const int count = shape == 2 ? 100'000 : 13;
        Array worlds;
        worlds.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            worlds.push_back(object({{"nome", "Mundo " + std::to_string(i)},
                                     {"tipo", i % 2 == 0 ? "PvE" : "PvP"},
                                     {"online", i % 700},
                                     {"up", i % 9 != 0}}));
        }
        feed[0].value = std::move(worlds);
    }
    return feed;
}

void BM_ComposeServerListOpen(benchmark::State& state) {
    if (!ready(state)) return;
    veyra::Launcher& l = *demo().launcher;
    // The feed arrives once, and the drain draws a frame for it (reading the feed then is a cost
    // of its arrival); every frame after it draws the same list.
    l.st.online = server_list_feed(state.range(0));
    l.st.dropdown = true;
    ++l._versions.online;
    ++l._versions.overlays;
    benchmark::DoNotOptimize(l._compose().data());
    for (auto _ : state) {
        Image frame = l._compose();
        benchmark::DoNotOptimize(frame.data());
    }
    l.st.dropdown = false;
    l.st.online = demo_online();
    ++l._versions.online;
    ++l._versions.overlays;
}
BENCHMARK(BM_ComposeServerListOpen)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return veyra::bench::run_benchmarks_on_demo(argc, argv, "frame_bench");
}
