// Building the window's contents and giving the borderless window its taskbar button.
#include <exception>
#include <memory>

#include "base/trace.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "render/decode.hpp"
#include "render/surface.hpp"
#include "render/window_pixels.hpp"
#include "screen/background_art.hpp"
#include "screen/cta_frames.hpp"
#include "screen/layout.hpp"
#include "screen/socials.hpp"
#include "screen/window_frame.hpp"
#include "shell/input_binding.hpp"
#include "ui/display_scale.hpp"

namespace veyra {

namespace {

inline constexpr int TASKBAR_SHOW_MS = 10;

// The shield of the window icon and the title bar; null when the file is missing or unreadable.
std::shared_ptr<const render::Image> load_shield() {
    try {
        return std::make_shared<const render::Image>(render::decode_image_file(asset({"shield.png"})));
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

void Launcher::_build_ui() {
    tk.set_decorations(ui::Decorations::Off);
    _scale = tk.display_scale();
    const ui::Placement place = ui::centred_placement(tk.screen_size(), {layout::W, layout::H}, _scale);
    tk.set_geometry(place.x, place.y, place.size.width, place.size.height);
    const std::shared_ptr<const render::Image> shield = load_shield();
    if (shield) {
        try {
            tk.set_icon(render::to_window_pixels(*shield));
        } catch (const std::exception&) {
            // The toolkit's default icon stays.
        }
    }

    tk.set_background(layout::GROUND_RGB);

    _shield = shield;
    _social_icons = screen::load_social_icons();
    ++_versions.art;
    _carregar_fundo();
    trace::startup_phase("art-layers");

    // Without frames (their build failed) the pad stays 0 and the item shows nothing; the `play`
    // region still works.
    _cta_frames.clear();
    _ctatk.clear();
    _cta_pad = 0;
    _rebuild_cta();
    trace::startup_phase("play-button");
    _place_cta();
    tk.set_button_image(_ctatk.empty() ? nullptr : &_ctatk.front());

    tk.set_input_handler(input_.get());
    render();
    trace::startup_phase(screen::frame_fit_name(
        screen::frame_fit({layout::W * render::SS, layout::H * render::SS}, _window_pixels())));
    // The style is given while the window is still hidden, so that its one show carries it and no
    // hide-and-show is needed; then the window appears once, already at its place with its frame.
    _taskbar_button();
    tk.show();
    trace::startup_phase("first-frame");
    if (!_ctatk.empty()) tk.after(screen::CTA_TICK_MS, [this] { _tick_cta(); });
}

void Launcher::_carregar_fundo() {
    screen::ShownArt art = screen::take_shown_art();
    _fundo = std::move(art.fundo);
    _hero_arte = std::move(art.hero_arte);
    _canvas = std::move(art.canvas);
    ++_versions.art;
}

void Launcher::_taskbar_button() {
    try {
        tk.flush_pending();
        const bool was_shown = tk.shown();
        if (platform::give_taskbar_button(tk.native_handle()) != platform::TaskbarOutcome::StyleChanged) return;
        if (!was_shown) return;
        // The shell reads a new style of a window on screen only when it is shown again.
        tk.withdraw();
        tk.after(TASKBAR_SHOW_MS, [this] { tk.show(); });
    } catch (...) {
        // The window stays as it was.
    }
}

}  // namespace veyra
