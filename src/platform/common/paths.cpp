/*
 * Decides once whether the run is packaged and derives the data folders from that answer. HERE,
 * ASSETS and SOCIAL return references to function statics, each built on the one before, while
 * client_root reads the environment again on every call.
 */
#include "platform/paths.hpp"

#include <cstdlib>
#include <system_error>

#include "platform/platform.hpp"

namespace veyra {

namespace {

struct RunLayout {
    RunKind kind;
    std::filesystem::path here;
};

const RunLayout& run_layout() {
    static const RunLayout layout = [] {
        const std::filesystem::path exe_dir = platform::executable_path().parent_path();
        std::error_code ec;
        const std::filesystem::path internal = exe_dir / "_internal";
        // An empty exe_dir would turn "_internal" into a path under the current folder, hence the
        // first test. With the error code, a failed lookup counts as false instead of throwing.
        if (!exe_dir.empty() && std::filesystem::is_directory(internal, ec)) {
            return RunLayout{RunKind::Packaged, internal};
        }
        return RunLayout{RunKind::Development, std::filesystem::path(VEYRA2_DEV_HERE)};
    }();
    return layout;
}

}  // namespace

RunKind run_kind() { return run_layout().kind; }

const std::filesystem::path& HERE() { return run_layout().here; }

const std::filesystem::path& ASSETS() {
    static const std::filesystem::path assets = HERE() / "assets";
    return assets;
}

const std::filesystem::path& SOCIAL() {
    static const std::filesystem::path social = ASSETS() / "social";
    return social;
}

std::filesystem::path asset(std::initializer_list<std::string_view> components) {
    std::filesystem::path p = ASSETS();
    // Going through char8_t makes the path read the bytes as UTF-8, where Windows would take plain
    // char in its ANSI code page.
    for (std::string_view c : components) p /= std::filesystem::path(std::u8string(c.begin(), c.end()));
    return p;
}

std::filesystem::path client_root() {
    const std::optional<std::string> configured = platform::environment_variable("MERIDAX_CLIENT_ROOT");
    if (configured && !configured->empty()) return platform::path_from_utf8(*configured);
    if (run_kind() == RunKind::Packaged) return platform::executable_path().parent_path();
    return HERE();
}

}  // namespace veyra
