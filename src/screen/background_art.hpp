// The two layers made once from the background art: the blurred, darkened backdrop of the whole
// frame, and the sharp strip the hero card shows. Kept apart from the Launcher so that any art
// size can be fed in directly.
//
// Threads: any thread, on images it owns. The launcher starts building the layers as it starts,
// on threads of their own (the backdrop and the first frame's surface on one, the hero's layer
// and card backdrop on another), while the window system is being reached, and takes them for its
// first frame.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "render/image.hpp"
#include "render/surface.hpp"
#include "screen/layout.hpp"

namespace veyra::screen {

// The backdrop's size in surface pixels (the frame's), the size it is blurred at, and the hero
// card's size in surface pixels.
inline constexpr int FUNDO_W = layout::W * render::SS;
inline constexpr int FUNDO_H = layout::H * render::SS;
inline constexpr int FUNDO_BLUR_W = layout::W / 2;
inline constexpr int FUNDO_BLUR_H = layout::H / 2;
inline constexpr int HERO_ARTE_W = layout::HERO.w * render::SS;
inline constexpr int HERO_ARTE_H = layout::HERO.h * render::SS;
// Corner radius of the hero layer's rounded outline, in surface pixels.
inline constexpr int HERO_ARTE_RADIUS = 24;

// A rectangle of the art, in its own pixels.
struct ArtBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ArtBox&, const ArtBox&) = default;
};

// Nearest whole number, halves to the even neighbour.
[[nodiscard]] double round_half_even(double v);

// The centred part of an aw x ah art with the backdrop's aspect, covering it without stretching.
[[nodiscard]] ArtBox fundo_crop(int aw, int ah);
// The full-width band of the art with the hero's aspect, starting HERO_ARTE_TOPO down the art and
// held inside it; when the art is too wide for that aspect the band is the art's full height.
[[nodiscard]] ArtBox hero_strip(int aw, int ah);

// Built from art already made opaque. Both throw on failure (an empty art, no memory).
[[nodiscard]] render::Image build_fundo(const render::Image& art);
[[nodiscard]] render::Image build_hero_arte(const render::Image& art);

struct ArtLayers {
    render::Image fundo;
    render::Image hero_arte;
    // A copy of the backdrop for the first frame to draw on, made by the prefetch (whose thread
    // takes the page faults of a fresh surface instead of the window's); empty otherwise.
    render::Image canvas;
    // The hero card's backdrop over hero_arte (screen::build_art_backdrop), made by the prefetch;
    // empty otherwise.
    render::Image hero_backdrop;
};

// Both layers from decoded art of any size and transparency (transparency is dropped). Throws on
// failure.
[[nodiscard]] ArtLayers build_art_layers(render::Image art);

// Both layers from an image file, or none when the file is missing, unreadable, too large for the
// decoder or anything else fails. Nothing is logged.
[[nodiscard]] std::optional<ArtLayers> load_art_layers(const std::filesystem::path& file) noexcept;

// Starts load_art_layers(file) on a thread of its own.
void prefetch_art_layers(const std::filesystem::path& file);

// What the prefetch of `file` made, waiting for it if need be; load_art_layers(file) when no
// prefetch of that file was started or it was taken already.
[[nodiscard]] std::optional<ArtLayers> take_art_layers(const std::filesystem::path& file) noexcept;

// The layers of the assets' background art as the window shows them, with the first frame's
// surface; both layers null when there is no art.
struct ShownArt {
    std::shared_ptr<const render::Image> fundo;
    std::shared_ptr<const render::Image> hero_arte;
    render::Image canvas;
};
[[nodiscard]] ShownArt take_shown_art();

}  // namespace veyra::screen
