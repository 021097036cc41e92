// The values the frame's backdrop is made with: the background art file and how its two layers are
// prepared, and the alphas of the glass plates that the zones lay over it. When the art is absent
// the zones draw opaque fills instead of glass.
//
// Threads: constants, usable anywhere.
#pragma once

#include <string_view>

#include "render/image.hpp"
#include "render/surface.hpp"
#include "screen/theme.hpp"

namespace veyra {

// The art, in the assets folder.
inline constexpr std::string_view FUNDO_ARQ = "background.jpg";
// Weight of GROUND2 in the darkening blend of the background layer.
inline constexpr double FUNDO_ESCURO = 0.36;
// Blur strength of the background layer; the Gaussian's radius is half of it.
inline constexpr double FUNDO_DESFOQUE = 6;
// Fraction of the art's height at which the hero's strip begins.
inline constexpr double HERO_ARTE_TOPO = 0.16;

// Alphas of the glass plates: the title bar, a framed panel, the footer.
inline constexpr int VIDRO_BARRA = 165;
inline constexpr int VIDRO_PAINEL = 188;
inline constexpr int VIDRO_RODAPE = 190;

}  // namespace veyra

namespace veyra::screen {

// A plate of `cor` at alpha `alfa` laid over w x h logical pixels at (x, y), its corners rounded by
// `r` when that is not 0.
void vidro(render::SImg& img, double x, double y, double w, double h, render::Rgba cor, int alfa, double r = 0);

// A framed panel: glass of `fill` over the art when `over_art`, an opaque fill of it otherwise, and
// the gold outline.
void panel(bool over_art, render::SImg& img, render::ScaledDraw& d, double x, double y, double w, double h,
           render::Rgba fill = theme::SURFA, double r = 12);

}  // namespace veyra::screen
