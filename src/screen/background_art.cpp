#include "screen/background_art.hpp"

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "render/blur.hpp"
#include "render/decode.hpp"
#include "render/draw.hpp"
#include "render/image_ops.hpp"
#include "render/resample.hpp"
#include "screen/glass.hpp"
#include "screen/hero_card.hpp"
#include "screen/theme.hpp"

namespace veyra::screen {

namespace {

// Drops the art's transparency in place: each pixel keeps its own colour at full opacity. Art
// decoded from a JPEG is opaque already and passes untouched.
void make_opaque(render::Image& art) {
    if (art.empty() || art.format() != render::Image::Format::argb32) {
        throw std::invalid_argument("background art must be a non-empty colour image");
    }
    bool changed = false;
    for (int y = 0; y < art.height(); ++y) {
        std::uint32_t* row = art.row32(y);
        for (int x = 0; x < art.width(); ++x) {
            if (row[x] >> 24 == 255) continue;
            render::Rgba c = render::unpremultiply(row[x]);
            c.a = 255;
            row[x] = render::premultiply(c);
            changed = true;
        }
    }
    if (changed) art.mark_dirty();
}

render::PixelRect pixels_of(const ArtBox& box) {
    return {box.left, box.top, box.width, box.height};
}

// Art at this size still gives both layers without enlarging: the backdrop's crop covers the size
// it is blurred at, and the hero's strip covers the hero card.
bool art_large_enough(int width, int height) {
    const ArtBox backdrop = fundo_crop(width, height);
    const ArtBox strip = hero_strip(width, height);
    return backdrop.width >= FUNDO_BLUR_W && backdrop.height >= FUNDO_BLUR_H && strip.width >= HERO_ARTE_W &&
           strip.height >= HERO_ARTE_H;
}

}  // namespace

double round_half_even(double v) {
    const double below = std::floor(v);
    const double frac = v - below;
    if (frac > 0.5) return below + 1;
    if (frac < 0.5) return below;
    return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

ArtBox fundo_crop(int aw, int ah) {
    const double fw = FUNDO_W;
    const double fh = FUNDO_H;
    const double esc = std::max(fw / aw, fh / ah);
    const int cw = std::min(aw, static_cast<int>(round_half_even(fw / esc)));
    const int ch = std::min(ah, static_cast<int>(round_half_even(fh / esc)));
    return {(aw - cw) / 2, (ah - ch) / 2, cw, ch};
}

ArtBox hero_strip(int aw, int ah) {
    const double band = static_cast<double>(aw) * HERO_ARTE_H / HERO_ARTE_W;
    const int rh = std::min(ah, static_cast<int>(round_half_even(band)));
    const int top = std::clamp(static_cast<int>(round_half_even(ah * HERO_ARTE_TOPO)), 0, ah - rh);
    return {0, top, aw, rh};
}

render::Image build_fundo(const render::Image& art) {
    const render::Image reduced = render::resize(art, pixels_of(fundo_crop(art.width(), art.height())), FUNDO_BLUR_W,
                                                 FUNDO_BLUR_H, render::Filter::lanczos);
    // Blurring the reduced image keeps the costliest step small; the enlargement smooths it further.
    const render::Image blurred = render::gaussian_blur(reduced, FUNDO_DESFOQUE / 2);
    render::Image enlarged = render::resize(blurred, FUNDO_W, FUNDO_H, render::Filter::bicubic);
    render::blend_toward(enlarged, theme::GROUND2, FUNDO_ESCURO);
    return enlarged;
}

render::Image build_hero_arte(const render::Image& art) {
    const ArtBox strip = hero_strip(art.width(), art.height());
    if (strip.height < 1) throw std::invalid_argument("background art too narrow for the hero strip");
    render::Image hero = render::resize(art, pixels_of(strip), HERO_ARTE_W, HERO_ARTE_H, render::Filter::lanczos);
    render::Image mask(HERO_ARTE_W, HERO_ARTE_H, render::Image::Format::a8);
    {
        render::Draw d(mask);
        d.rounded_rectangle({0, 0, HERO_ARTE_W - 1.0, HERO_ARTE_H - 1.0}, HERO_ARTE_RADIUS,
                            render::Rgba{255, 255, 255, 255});
    }
    render::put_alpha(hero, mask);
    return hero;
}

ArtLayers build_art_layers(render::Image art) {
    make_opaque(art);
    return {build_fundo(art), build_hero_arte(art), {}, {}};
}

std::optional<ArtLayers> load_art_layers(const std::filesystem::path& file) noexcept {
    try {
        return build_art_layers(render::decode_image_file_reduced(file, art_large_enough));
    } catch (...) {
        // The screen has an opaque look for every zone; missing art is not worth a log line.
        return std::nullopt;
    }
}

namespace {

// Layers being built ahead of the window, for the one file they were asked for.
struct Prefetch {
    std::mutex lock;
    std::filesystem::path file;                    // guarded by lock
    std::future<std::optional<ArtLayers>> layers;  // guarded by lock
};

Prefetch& prefetched() {
    static Prefetch& one = *new Prefetch();
    return one;
}

struct HeroParts {
    render::Image layer;
    render::Image backdrop;
};

// Started on a thread of their own where one can be had, run by whoever waits otherwise.
template <typename F>
auto beside(F&& work) {
    return std::async(std::launch::async | std::launch::deferred, std::forward<F>(work));
}

// What load_art_layers makes, the first frame's surface and the hero card's backdrop, on two
// threads: the hero strip's resampling and the card's backdrop need only the decoded art, not the
// backdrop layer's blur.
std::optional<ArtLayers> load_art_layers_beside(const std::filesystem::path& file) noexcept {
    try {
        render::Image art = render::decode_image_file_reduced(file, art_large_enough);
        make_opaque(art);
        // Joined before `art` goes, also when the backdrop below throws: an async future waits for
        // its thread when it is destroyed.
        std::future<HeroParts> hero = beside([&art] {
            HeroParts parts{build_hero_arte(art), {}};
            parts.backdrop = build_art_backdrop(parts.layer);
            return parts;
        });
        ArtLayers layers{build_fundo(art), {}, {}, {}};
        try {
            layers.canvas = layers.fundo;
        } catch (...) {
            // The first frame makes its own.
        }
        HeroParts parts = hero.get();
        layers.hero_arte = std::move(parts.layer);
        layers.hero_backdrop = std::move(parts.backdrop);
        return layers;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

void prefetch_art_layers(const std::filesystem::path& file) {
    std::packaged_task<std::optional<ArtLayers>()> task([file] {
        std::optional<ArtLayers> layers = load_art_layers_beside(file);
        // The decoded art and the steps between it and the layers are gone; the heaps of the
        // threads that made them would keep their pages for the rest of the run.
        platform::return_free_memory();
        return layers;
    });
    std::future<std::optional<ArtLayers>> layers = task.get_future();
    try {
        std::thread(std::move(task)).detach();
    } catch (const std::system_error&) {
        return;  // no thread to be had: take_art_layers builds them when asked
    }
    Prefetch& p = prefetched();
    const std::lock_guard guard(p.lock);
    p.file = file;
    p.layers = std::move(layers);
}

std::optional<ArtLayers> take_art_layers(const std::filesystem::path& file) noexcept {
    std::future<std::optional<ArtLayers>> layers;
    {
        Prefetch& p = prefetched();
        const std::lock_guard guard(p.lock);
        if (p.layers.valid() && p.file == file) layers = std::move(p.layers);
    }
    if (!layers.valid()) return load_art_layers(file);
    try {
        return layers.get();
    } catch (...) {
        return std::nullopt;  // load_art_layers throws nothing; a broken promise is no layers
    }
}

ShownArt take_shown_art() {
    // Both layers or neither: the zones choose glass or opaque fills from `fundo` alone.
    ShownArt shown;
    std::optional<ArtLayers> layers = take_art_layers(asset({FUNDO_ARQ}));
    if (!layers) return shown;
    try {
        auto fundo = std::make_shared<const render::Image>(std::move(layers->fundo));
        auto hero = std::make_shared<const render::Image>(std::move(layers->hero_arte));
        shown.fundo = std::move(fundo);
        shown.hero_arte = std::move(hero);
        shown.canvas = std::move(layers->canvas);
        if (!layers->hero_backdrop.empty()) keep_art_backdrop(shown.hero_arte, std::move(layers->hero_backdrop));
    } catch (...) {
        // Without memory for the layers the screen keeps its opaque look.
    }
    return shown;
}

}  // namespace veyra::screen
