// Hit regions and the pointer: press, drag, release, cursor shape, wheel and keys.
#include <cmath>

#include "screen/layout.hpp"
#include "shell/launcher.hpp"

namespace veyra {

void Launcher::_reg(double x, double y, double w, double h, std::string action) {
    const auto whole = [](double v) { return static_cast<long>(std::trunc(v)); };
    _regions.push_back(HitRegion{whole(x), whole(y), whole(x + w), whole(y + h), std::move(action)});
}

std::optional<std::string> Launcher::_hit(double x, double y) const {
    // The last region wins: overlays are registered after what they cover.
    for (auto it = _regions.rbegin(); it != _regions.rend(); ++it) {
        const auto inside = [](double v, long low, long high) {
            return static_cast<double>(low) <= v && v <= static_cast<double>(high);
        };
        if (inside(x, it->x0, it->x1) && inside(y, it->y0, it->y1)) return it->action;
    }
    return std::nullopt;
}

void Launcher::_on_press(const ui::PointerEvent& e) {
    _pressed = _hit(e.x, e.y);
    if (!_pressed && e.y <= layout::BAR_H) {
        const ui::Point window = tk.position();
        _drag = std::make_pair(e.screen_x - window.x, e.screen_y - window.y);
    } else {
        _drag.reset();
    }
}

void Launcher::_on_drag(const ui::PointerEvent& e) {
    if (_drag) tk.move(e.screen_x - _drag->first, e.screen_y - _drag->second);
}

void Launcher::_on_release(const ui::PointerEvent& e) {
    _drag.reset();
    const std::optional<std::string> action = _hit(e.x, e.y);
    if (!action || action != _pressed) return;
    _perform(*action);
}

void Launcher::_on_move(const ui::PointerEvent& e) {
    const std::optional<std::string> action = _hit(e.x, e.y);
    tk.set_cursor(action && *action != "dropkeep" ? ui::Cursor::Hand : ui::Cursor::Arrow);
}

void Launcher::_on_wheel(int delta) { _rolar_modal(delta > 0 ? -60 : 60); }

void Launcher::_on_key(ui::Key key) {
    switch (key) {
        case ui::Key::Escape: _close_overlays(); break;
        case ui::Key::Up: _rolar_modal(-40); break;
        case ui::Key::Down: _rolar_modal(40); break;
        case ui::Key::PageUp: _rolar_modal(-200); break;
        case ui::Key::PageDown: _rolar_modal(200); break;
    }
}

void Launcher::_close_overlays() {
    if (!st.modal && !st.dropdown) return;
    st.modal.reset();
    st.dropdown = false;
    render();
}

}  // namespace veyra
