#include "platform/platform.hpp"

namespace veyra::platform {

ScriptKind script_kind() { return ScriptKind::Posix; }

std::string_view swapper_script_name() { return "apply.sh"; }

SpawnRequest script_start_request(const std::filesystem::path& script) {
    SpawnRequest request;
    // The shell reads the script by path, so its name needs no quoting and no execute bit; "./"
    // keeps a name that starts with "-" from being read as an option.
    request.program = "/bin/sh";
    request.arguments = {"./" + script.filename().string()};
    request.working_dir = script.parent_path();
    request.environment = current_environment();
    request.console = ConsoleWindow::Hidden;
    return request;
}

std::string_view runtime_library_name() { return "libveyra2.so"; }

}  // namespace veyra::platform
