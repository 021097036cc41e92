// Building the window's contents and giving the borderless window its taskbar button.
#include "platform/platform.hpp"
#include "render/layout.hpp"
#include "render/png_file.hpp"
#include "shell/input_binding.hpp"
#include "shell/paths.hpp"

namespace veyra {

namespace {

inline constexpr int TASKBAR_FIX_MS = 30;
inline constexpr int TASKBAR_SHOW_MS = 10;

int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

void Launcher::_build_ui() {
    tk.set_decorations(ui::Decorations::Off);
    const ui::Size screen = tk.screen_size();
    tk.set_geometry(floor_div(screen.width - layout::W, 2), floor_div(screen.height - layout::H, 3), layout::W,
                    layout::H);
    if (const auto icon = render::read_png_file(asset({"shield.png"}))) tk.set_icon(*icon);

    tk.set_background(layout::GROUND_RGB);
    // The play button's animated frames come with the footer; until then the item holds no image.
    const int pad = 0;
    tk.place_button(layout::CTA.x - pad, layout::CTA.y - pad);
    tk.set_button_image(nullptr);

    tk.set_input_handler(input_.get());
    render();
    tk.after(TASKBAR_FIX_MS, [this] { _taskbar_button(); });
}

void Launcher::_taskbar_button() {
    try {
        tk.flush_pending();
        if (platform::give_taskbar_button(tk.native_handle()) != platform::TaskbarOutcome::StyleChanged) return;
        // The shell reads the new style only when the window is shown again.
        tk.withdraw();
        tk.after(TASKBAR_SHOW_MS, [this] { tk.show(); });
    } catch (...) {
        // The window stays as it was.
    }
}

}  // namespace veyra
