#include "app/startup.hpp"

#include <cstdio>
#include <exception>
#include <optional>
#include <system_error>

#include "app/wiring.hpp"
#include "base/guarded.hpp"
#include "base/trace.hpp"
#include "net/endpoints.hpp"
#include "net/tls.hpp"
#include "net/version.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "screen/background_art.hpp"
#include "screen/glass.hpp"
#include "shell/launcher.hpp"
#include "ui/sdl_window.hpp"

namespace veyra {

namespace {

// Held for the life of the process unless the self-update releases it; the system closes it when
// the process ends.
Guarded<std::optional<platform::NamedMutex>>& mutex_handle() {
    static Guarded<std::optional<platform::NamedMutex>> handle;
    return handle;
}

// VEYRA2_TRACE names a file the trace is appended to, or "-" for standard error.
void start_trace_if_asked() {
    const std::optional<std::string> where = platform::environment_variable("VEYRA2_TRACE");
    if (!where || where->empty()) return;
    if (*where == "-") {
        trace::start([](std::string_view line) {
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
        });
        return;
    }
    trace::start([file = platform::path_from_utf8(*where)](std::string_view line) {
        platform::append_to_file(file, line);
    });
}

}  // namespace

void load_martel() {
    const std::filesystem::path font = asset({"martel.ttf"});
    std::error_code ec;
    if (std::filesystem::exists(font, ec)) platform::register_private_font(font);
}

bool single_instance_or_focus(std::string_view mutex_name, std::string_view title) {
    try {
        const platform::NamedMutexResult created = platform::create_named_mutex(mutex_name);
        mutex_handle().with_locked([&](auto& handle) { handle = created.handle; });
        if (created.outcome != platform::MutexOutcome::AlreadyExists && created.outcome != platform::MutexOutcome::Denied)
            return true;
        platform::focus_app_window(APP_IDENTITY, title);
        return false;
    } catch (...) {
        return true;
    }
}

void release_mutex() {
    mutex_handle().with_locked([](auto& handle) {
        if (handle) platform::close_named_mutex(*handle);
        handle.reset();
    });
}

int run_launcher() {
    start_trace_if_asked();
    trace::startup_phase("start");
    net::guard_tls_library_configuration();
    platform::set_dpi_awareness();
    load_martel();
    if (!single_instance_or_focus()) return 0;
    // The art's two layers are the longest step before the first frame and need nothing of the
    // window: they are made while the window system is being reached.
    screen::prefetch_art_layers(asset({FUNDO_ARQ}));
    platform::set_app_identity(APP_IDENTITY);
    // The network settings are fixed here, once, before any worker thread can read them.
    net::endpoints();
    net::USER_AGENT();
    try {
        ui::SdlWindow window{std::string(WINDOW_TITLE)};
        trace::startup_phase("display");
        Launcher launcher(window, app::launcher_services());
        window.run();
    } catch (const std::exception&) {
        // Without a window system there is nothing to show and no one to tell.
        return 1;
    }
    return 0;
}

}  // namespace veyra
