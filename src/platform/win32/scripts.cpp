#include <windows.h>

#include "platform/platform.hpp"

namespace veyra::platform {

namespace {

// The interpreter from the system folder, never one found on the search path or the working folder.
std::filesystem::path system_command_interpreter() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"C:\\Windows\\System32\\cmd.exe";
    return std::filesystem::path(std::wstring(folder, length)) / L"cmd.exe";
}

}  // namespace

ScriptKind script_kind() { return ScriptKind::Batch; }

std::string_view swapper_script_name() { return "apply.bat"; }

SpawnRequest script_start_request(const std::filesystem::path& script, const std::filesystem::path& working_dir) {
    SpawnRequest request;
    request.program = system_command_interpreter();
    // cmd keeps the quotes of a line that starts with a quoted path only when the path holds none of
    // its special characters, so "C:\Jogos (x)\..." would lose them and split at the blank. After
    // `call` the quoted path is an ordinary argument and stays whole. /d: no AutoRun command of the
    // user's runs first.
    request.arguments = {"/d", "/c", "call", path_to_utf8(script)};
    request.working_dir = working_dir;
    request.environment = current_environment();
    request.console = ConsoleWindow::Hidden;
    return request;
}

std::string_view runtime_library_name() { return "veyra2.dll"; }

}  // namespace veyra::platform
