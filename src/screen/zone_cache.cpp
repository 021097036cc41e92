/*
 * Draws the title bar and the footer through one routine, which either pastes a kept band of
 * pixels or runs the real drawing and crops the band from its result. Each zone method builds its
 * part view first, since reading the parts is what fills the key, and takes the key only
 * afterwards.
 */
#include "screen/zone_cache.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "render/image_ops.hpp"
#include "screen/zones.hpp"

namespace veyra::screen {

namespace {

struct KeptStrip {
    std::optional<ViewParts::Key> key;
    render::Image pixels;
    std::vector<HitRegion> regions;
};

void draw_through(KeptStrip& strip, ViewParts::Key key, int first, int last, FrameOutput& out, render::SImg& img,
                  const std::function<void()>& draw) {
    render::Image& surface = img.img;
    // The surface size is not part of the key, so a strip of another width or height has to be
    // ruled out here.
    if (strip.key && *strip.key == key && strip.pixels.width() == surface.width() &&
        strip.pixels.height() == last - first) {
        render::paste(surface, strip.pixels, 0, first);
        out.regions.insert(out.regions.end(), strip.regions.begin(), strip.regions.end());
        return;
    }
    // Dropped before drawing: if anything below throws, the strip has no key and its half-updated
    // contents are never pasted.
    strip.key.reset();
    // Regions of earlier zones lie before this index. With 5 before and 8 after the drawing, the
    // strip keeps those at 5, 6 and 7.
    const std::size_t before = out.regions.size();
    draw();
    strip.pixels = render::crop(surface, 0, first, surface.width(), last);
    strip.regions.assign(out.regions.begin() + static_cast<std::ptrdiff_t>(before), out.regions.end());
    strip.key = std::move(key);
}

}  // namespace

std::uint64_t ViewParts::version(Part part) const {
    switch (part) {
        case Part::language:
            return v_.versions.language;
        case Part::status:
            return v_.versions.status;
        case Part::online:
            return v_.versions.online;
        case Part::overlays:
            return v_.versions.overlays;
        case Part::art:
            return v_.versions.art;
    }
    return 0;
}

TitlebarView titlebar_view(ViewParts& parts) {
    // Braces evaluate from left to right, so the key's order is fixed: language, online, overlays,
    // art, art.
    return {parts.words(), parts.online(), parts.dropdown(), parts.shield(), parts.fundo()};
}

FooterView footer_view(ViewParts& parts) {
    return {parts.words(), parts.status(), parts.progress(), parts.social_icons(), parts.fundo()};
}

struct ZoneStrips::Kept {
    KeptStrip titlebar;
    KeptStrip footer;
};

ZoneStrips::ZoneStrips() : kept_(std::make_unique<Kept>()) {}
ZoneStrips::~ZoneStrips() = default;
// A moved-from object holds no Kept and must be assigned again before it draws or forgets.
ZoneStrips::ZoneStrips(ZoneStrips&&) noexcept = default;
ZoneStrips& ZoneStrips::operator=(ZoneStrips&&) noexcept = default;

void ZoneStrips::titlebar(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out) {
    ViewParts parts(v);
    const TitlebarView bar = titlebar_view(parts);
    draw_through(kept_->titlebar, parts.key(), TITLEBAR_ROWS_FIRST, TITLEBAR_ROWS_LAST, out, img,
                 [&] { draw_titlebar(bar, img, d, out); });
}

void ZoneStrips::footer(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out) {
    ViewParts parts(v);
    const FooterView footer = footer_view(parts);
    draw_through(kept_->footer, parts.key(), FOOTER_ROWS_FIRST, FOOTER_ROWS_LAST, out, img,
                 [&] { draw_footer(footer, img, d, out); });
}

void ZoneStrips::forget() {
    *kept_ = Kept{};
}

}  // namespace veyra::screen
