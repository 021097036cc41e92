// Forwards the window's input to the launcher's handlers. Pointer positions arrive in window
// pixels and leave in logical ones: the one place where the display's scale meets input.
#pragma once

#include "shell/launcher.hpp"
#include "ui/display_scale.hpp"

namespace veyra {

class Launcher::InputBinding final : public ui::InputHandler {
public:
    explicit InputBinding(Launcher& launcher) : l_(launcher) {}
    void on_press(const ui::PointerEvent& e) override { l_._on_press(logical(e)); }
    void on_drag(const ui::PointerEvent& e) override { l_._on_drag(logical(e)); }
    void on_release(const ui::PointerEvent& e) override { l_._on_release(logical(e)); }
    void on_move(const ui::PointerEvent& e) override { l_._on_move(logical(e)); }
    void on_wheel(int delta) override { l_._on_wheel(delta); }
    void on_key(ui::Key key) override { l_._on_key(key); }
    void on_display_scale(double scale) override { l_._on_display_scale(scale); }

private:
    [[nodiscard]] ui::PointerEvent logical(const ui::PointerEvent& e) const { return ui::to_logical(e, l_._scale); }

    Launcher& l_;
};

}  // namespace veyra
