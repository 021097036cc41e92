// Drawing the frame. Until the zones of the screen exist, the frame is the ground colour with the
// window buttons and the play button marked, so the window, its timers and its regions work.
#include "render/layout.hpp"
#include "shell/launcher.hpp"

namespace veyra {

namespace {

constexpr std::uint32_t opaque(std::uint32_t rgb) { return 0xFF000000u | rgb; }

void fill(ui::Pixels& frame, const layout::Rect& r, std::uint32_t argb) {
    for (int y = std::max(0, r.y); y < std::min(frame.height, r.y + r.h); ++y) {
        for (int x = std::max(0, r.x); x < std::min(frame.width, r.x + r.w); ++x) {
            frame.argb[static_cast<std::size_t>(y) * frame.width + x] = argb;
        }
    }
}

}  // namespace

void Launcher::render() {
    _dirty = false;
    _regions.clear();
    ui::Pixels frame(layout::W, layout::H, opaque(layout::GROUND_RGB));

    struct Marked {
        layout::Rect rect;
        const char* action = "";
        std::uint32_t colour = 0;
    };
    const Marked marks[] = {
        {layout::BTN_CLOSE, "close", opaque(0x1a2433)},
        {layout::BTN_MIN, "min", opaque(0x1a2433)},
        {layout::BTN_LANG, "lang", opaque(0x1a2433)},
        {layout::CTA, "play", opaque(0xc9a24a)},
    };
    for (const Marked& m : marks) {
        fill(frame, m.rect, m.colour);
        _reg(m.rect.x, m.rect.y, m.rect.w, m.rect.h, m.action);
    }

    tk.set_frame(frame);
    tk.set_button_visibility(st.modal ? ui::Visibility::Hidden : ui::Visibility::Shown);
    tk.raise_button();
}

}  // namespace veyra
