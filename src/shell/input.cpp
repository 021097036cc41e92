// Hit regions and the pointer: press, drag, release, cursor shape, wheel and keys.
#include "screen/layout.hpp"
#include "shell/launcher.hpp"

namespace veyra {

std::optional<screen::Action> Launcher::_hit(double x, double y) const {
    return screen::hit(_regions, x, y);
}

void Launcher::_on_press(const ui::PointerEvent& e) {
    _pressed = _hit(e.x, e.y);
    // Only a press on the bar outside every region starts a drag. The hold is the pointer's offset
    // from the window's corner: pointer at 500, window at 420, hold 80.
    if (!_pressed && e.y <= layout::BAR_H) {
        const ui::Point window = tk.position();
        _drag = std::make_pair(e.screen_x - window.x, e.screen_y - window.y);
    } else {
        _drag.reset();
    }
}

void Launcher::_on_drag(const ui::PointerEvent& e) {
    // Worked out from screen positions, which do not shift as the window moves: with a hold of 80,
    // a pointer at 530 puts the window at 450.
    if (_drag) tk.move(e.screen_x - _drag->first, e.screen_y - _drag->second);
}

void Launcher::_on_release(const ui::PointerEvent& e) {
    _drag.reset();
    const std::optional<screen::Action> action = _hit(e.x, e.y);
    // Acts only when press and release hit the same action, so sliding off a button before letting
    // go cancels the click.
    if (!action || action != _pressed) return;
    _perform(*action);
}

void Launcher::_on_move(const ui::PointerEvent& e) {
    const std::optional<screen::Action> action = _hit(e.x, e.y);
    // The open list's panel is a region only to swallow clicks, so it keeps the arrow.
    tk.set_cursor(action && action->kind != screen::ActionKind::dropdown_keep ? ui::Cursor::Hand : ui::Cursor::Arrow);
}

void Launcher::_on_wheel(int delta) {
    _rolar_modal(delta > 0 ? -60 : 60);
}

void Launcher::_on_key(ui::Key key) {
    switch (key) {
        case ui::Key::Escape:
            _close_overlays();
            break;
        case ui::Key::Up:
            _rolar_modal(-40);
            break;
        case ui::Key::Down:
            _rolar_modal(40);
            break;
        case ui::Key::PageUp:
            _rolar_modal(-200);
            break;
        case ui::Key::PageDown:
            _rolar_modal(200);
            break;
    }
}

void Launcher::_close_overlays() {
    // With nothing open, Escape costs no redraw.
    if (!st.modal && !st.dropdown) return;
    st.modal.reset();
    st.dropdown = false;
    ++_versions.overlays;
    render();
}

}  // namespace veyra
