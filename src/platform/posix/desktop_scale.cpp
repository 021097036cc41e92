#include <X11/Xlib.h>

#include <optional>
#include <string>

#include "platform/common/desktop_scale_text.hpp"
#include "platform/platform.hpp"

namespace veyra::platform {

namespace {

// The resource database is the one the desktop loaded at log-in; a connection of our own reads it
// at once and goes. No display (a console, Wayland without X) is no scale.
std::optional<double> xft_scale_of_display() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    const char* resources = XResourceManagerString(display);
    std::optional<double> scale = resources != nullptr ? xft_dpi_scale(resources) : std::nullopt;
    XCloseDisplay(display);
    return scale;
}

}  // namespace

// One scale for every monitor: X11 desktops state theirs for the whole session.
std::optional<double> desktop_scale(NativeWindow) {
    if (const std::optional<std::string> gdk = environment_variable("GDK_SCALE")) {
        if (const std::optional<double> scale = gdk_scale(*gdk)) return scale;
    }
    static const std::optional<double> xft = xft_scale_of_display();
    return xft;
}

}  // namespace veyra::platform
