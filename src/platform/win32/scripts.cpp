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

SpawnRequest script_start_request(const std::filesystem::path& script) {
    SpawnRequest request;
    request.program = system_command_interpreter();
    // A path on cmd's line is parsed as cmd's own text: `call` doubles every caret, even between
    // quotes, a comma, semicolon or equals sign ends an unquoted word, a %NAME% pair is expanded and,
    // with delayed expansion on in the registry, a "!" is eaten. The folder is therefore the working
    // folder and the line holds only the file name, behind ".\" so that cmd takes the script from
    // that folder even where NoDefaultCurrentDirectoryInExePath keeps it from looking there.
    // /d: no AutoRun command of the user's runs first; /v:off: delayed expansion off whatever the
    // registry says.
    request.arguments = {"/d", "/v:off", "/c", ".\\" + path_to_utf8(script.filename())};
    request.working_dir = script.parent_path();
    request.environment = current_environment();
    request.console = ConsoleWindow::Hidden;
    return request;
}

std::string_view runtime_library_name() { return "veyra2.dll"; }

}  // namespace veyra::platform
