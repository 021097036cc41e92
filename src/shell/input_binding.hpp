// Forwards the window's input to the launcher's handlers.
#pragma once

#include "shell/launcher.hpp"

namespace veyra {

class Launcher::InputBinding final : public ui::InputHandler {
public:
    explicit InputBinding(Launcher& launcher) : l_(launcher) {}
    void on_press(const ui::PointerEvent& e) override { l_._on_press(e); }
    void on_drag(const ui::PointerEvent& e) override { l_._on_drag(e); }
    void on_release(const ui::PointerEvent& e) override { l_._on_release(e); }
    void on_move(const ui::PointerEvent& e) override { l_._on_move(e); }
    void on_wheel(int delta) override { l_._on_wheel(delta); }
    void on_key(ui::Key key) override { l_._on_key(key); }

private:
    Launcher& l_;
};

}  // namespace veyra
