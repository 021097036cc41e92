// How long one interaction holds the user-interface thread, on the launcher of frame_bench (a busy
// day's screen on a headless window, no workers): the task that handles it, from the input or the
// timer to the frame handed to the window. A window misses a frame at 60 frames a second when one
// of these runs past 16 ms.
//
//   BM_LanguageSwitch       the `lang` button: the choice written, the play button's first frame
//                           in the new language, one frame
//   BM_PlayButtonFramesTurn one later turn that makes more of the play button's frames
//   BM_OpenArticle          a news row opening an article of 1 MB (/0), 2 MB (/1) or 2 MB of words
//                           that are all different (/2), each time a text not seen before
//   BM_ArticleBodyArrives   the turn that takes the body, laid out on its own thread, into the
//                           frame (same three cases)
//   BM_ScrollArticle        the wheel over the open article, one step up or down (same cases)
//   BM_OpenServerList       the world-status pill opening the server list
//   BM_ThumbnailArrives     the drain taking one card's thumbnail in: stored, cut to the card, drawn
//   BM_CarouselStep         the `cnext` arrow
//   BM_CardStep             the cards timer turning the pages, with their thumbnails already cut
//                           (/0) or cut for the first time (/1)
//   BM_DrainBurst           the drain applying 400 messages (status, progress and dlstat, as a
//                           download pass posts them) and drawing once
//
// interaction_bench [Google Benchmark flags]. Each benchmark reports the median (and mean, spread)
// of 11 repetitions.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "base/json_value.hpp"
#include "base/message.hpp"
#include "demo_screen.hpp"
#include "shell/launcher.hpp"

namespace {

using veyra::Launcher;
using veyra::bench::demo;

constexpr int REPETITIONS = 11;
// Each opening waits, untimed, for a layout of up to seconds: a fixed few per repetition, not as
// many as fill the benchmark's minimum time.
constexpr int ARTICLE_ITERATIONS = 3;

Launcher& launcher() {
    return *demo().launcher;
}

bool ready(benchmark::State& state) {
    if (!demo().has_art()) {
        state.SkipWithError("no background art: the assets folder has no readable background.jpg");
        return false;
    }
    return true;
}

void settle_article() {
    demo().settle_article();
}

// ---- article bodies ----

constexpr std::size_t MB = 1u << 20u;

// Paragraphs of the demo article repeated to `bytes`.
std::string repeated_article(std::size_t bytes) {
    std::string text;
    text.reserve(bytes);
    while (text.size() < bytes) {
        text += veyra::bench::ARTICLE;
        text += "\n\n";
    }
    text.resize(bytes);
    return text;
}

// `bytes` of words that are never the same twice: each word measured is a new one.
std::string distinct_words(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 16);
    std::uint32_t n = 0;
    std::size_t in_paragraph = 0;
    while (text.size() < bytes) {
        // The word's number in base 20 over consonants and vowels, so the words read like words.
        static constexpr char letters[] = "bcdfgjklmnpqrstvxzae";
        std::uint32_t v = n++;
        do {
            text += letters[v % 20];
            v /= 20;
        } while (v != 0);
        text += ++in_paragraph % 90 == 0 ? '\n' : ' ';
    }
    text.resize(bytes);
    return text;
}

std::string& body_of(std::int64_t shape) {
    static std::string bodies[] = {repeated_article(MB), repeated_article(2 * MB), distinct_words(2 * MB)};
    return bodies[shape];
}

// The body of `shape` changed at its start, so that no earlier layout of it can be reused.
veyra::json::Value fresh_item(std::int64_t shape) {
    static std::uint64_t serial = 0;
    std::string& body = body_of(shape);
    const std::string mark = std::to_string(++serial) + " ";
    body.replace(0, mark.size(), mark);
    return veyra::bench::object(
        {{"tag", "update"}, {"data", "14/12"}, {"titulo", "Atualizacao 2.4: a Forja dos Ancestrais"}, {"texto", body}});
}

void close_article() {
    Launcher& l = launcher();
    l.st.modal.reset();
    l.render();
}

void BM_OpenArticle(benchmark::State& state) {
    if (!ready(state)) return;
    Launcher& l = launcher();
    for (auto _ : state) {
        state.PauseTiming();
        const veyra::json::Value item = fresh_item(state.range(0));
        state.ResumeTiming();
        l._open_modal(item);
        state.PauseTiming();
        settle_article();
        close_article();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenArticle)
    ->DenseRange(0, 2)
    ->Iterations(ARTICLE_ITERATIONS)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

void BM_ArticleBodyArrives(benchmark::State& state) {
    if (!ready(state)) return;
    Launcher& l = launcher();
    for (auto _ : state) {
        state.PauseTiming();
        l._open_modal(fresh_item(state.range(0)));
        demo().window.advance(0);
        while (!l._article_body_posted())
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        state.ResumeTiming();
        l._await_article_body(l._article_generation);
        state.PauseTiming();
        if (l._article_asked) state.SkipWithError("the body did not arrive");
        close_article();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArticleBodyArrives)
    ->DenseRange(0, 2)
    ->Iterations(ARTICLE_ITERATIONS)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

void BM_ScrollArticle(benchmark::State& state) {
    if (!ready(state)) return;
    Launcher& l = launcher();
    l._open_modal(fresh_item(state.range(0)));
    settle_article();
    l._rolar_modal(6000);
    int step = 60;
    for (auto _ : state) {
        l._rolar_modal(step);
        step = -step;
    }
    close_article();
}
BENCHMARK(BM_ScrollArticle)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

// ---- the rest of the screen ----

void BM_LanguageSwitch(benchmark::State& state) {
    if (!ready(state)) return;
    Launcher& l = launcher();
    for (auto _ : state) {
        l._cycle_lang();
        state.PauseTiming();
        demo().window.advance(0);  // the play button's other frames
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LanguageSwitch)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

void BM_PlayButtonFramesTurn(benchmark::State& state) {
    if (!ready(state)) return;
    Launcher& l = launcher();
    for (auto _ : state) {
        state.PauseTiming();
        l._rebuild_cta();
        state.ResumeTiming();
        l._grow_cta(l._cta_generation);
        state.PauseTiming();
        demo().window.advance(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlayButtonFramesTurn)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

void BM_OpenServerList(benchmark::State& state) {
    if (!ready(state)) return;
    Launcher& l = launcher();
    for (auto _ : state) {
        l._perform({veyra::screen::ActionKind::dropdown});
        state.PauseTiming();
        l.st.dropdown = false;
        ++l._versions.overlays;
        state.ResumeTiming();
    }
    l.render();
}
BENCHMARK(BM_OpenServerList)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

void BM_ThumbnailArrives(benchmark::State& state) {
    if (!ready(state)) return;
    Launcher& l = launcher();
    const std::string address = veyra::bench::thumb_address(0);  // the first live stream's card
    const std::shared_ptr<const veyra::render::Image> image = l._thumbs.at(address);
    for (auto _ : state) {
        state.PauseTiming();
        l._thumbs.erase(address);
        l._caches.thumb_cuts.forget(address);
        l.q->post(veyra::ThumbResult{address, image});
        state.ResumeTiming();
        l._drain();
    }
}
BENCHMARK(BM_ThumbnailArrives)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

void BM_CarouselStep(benchmark::State& state) {
    if (!ready(state)) return;
    Launcher& l = launcher();
    for (auto _ : state)
        l._perform({veyra::screen::ActionKind::slide_next});
}
BENCHMARK(BM_CarouselStep)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

void BM_CardStep(benchmark::State& state) {
    if (!ready(state)) return;
    Launcher& l = launcher();
    const bool first_showing = state.range(0) == 1;
    for (auto _ : state) {
        if (first_showing) {
            state.PauseTiming();
            l._caches.thumb_cuts.clear();
            state.ResumeTiming();
        }
        l._tick_cards();
    }
}
BENCHMARK(BM_CardStep)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

void BM_DrainBurst(benchmark::State& state) {
    if (!ready(state)) return;
    Launcher& l = launcher();
    constexpr int MESSAGES = 400;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 1; i <= MESSAGES; ++i) {
            if (i % 15 == 0) {
                l.q->post(veyra::DownloadStats{i, MESSAGES, 23.4, 400.0 - i});
            } else if (i % 50 == 1) {
                l.q->post(veyra::StatusText{"Baixando arquivos do cliente..."});
            } else {
                l.q->post(veyra::Progress{100.0 * i / MESSAGES});
            }
        }
        state.ResumeTiming();
        l._drain();
    }
}
BENCHMARK(BM_DrainBurst)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(REPETITIONS)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return veyra::bench::run_benchmarks_on_demo(argc, argv, "interaction_bench");
}
