// Following the display's scale: the window's size in its own pixels, and the change of scale when
// the window reaches a monitor of another one.
#include "shell/launcher.hpp"
#include "ui/display_scale.hpp"

namespace veyra {

ui::Size Launcher::_window_pixels() const { return ui::to_window_pixels({layout::W, layout::H}, _scale); }

void Launcher::_on_display_scale(double scale) {
    if (scale == _scale || scale <= 0) return;
    const double before = _scale;
    _scale = scale;
    // A drag carries on under the pointer: its hold on the window is in window pixels.
    if (_drag) {
        const double grown = scale / before;
        _drag = std::make_pair(static_cast<int>(_drag->first * grown), static_cast<int>(_drag->second * grown));
    }
    // Nothing shows until the window, its frame and its button are all of the new size; the window
    // keeps its top-left corner, where the window system put it on the new monitor.
    // Live again however this ends: a frame that failed must not leave the window frozen.
    struct HeldWhileResized {
        ui::Window& window;
        explicit HeldWhileResized(ui::Window& w) : window(w) { window.set_presentation(ui::Presentation::Held); }
        ~HeldWhileResized() { window.set_presentation(ui::Presentation::Live); }
        HeldWhileResized(const HeldWhileResized&) = delete;
        HeldWhileResized& operator=(const HeldWhileResized&) = delete;
    } held(tk);
    _rebuild_cta();
    _place_cta();
    const ui::Point at = tk.position();
    const ui::Size size = _window_pixels();
    tk.set_geometry(at.x, at.y, size.width, size.height);
    render();
}

}  // namespace veyra
