// A stand-in for "Veyra 2 Client.exe": records how the launcher started it, in "client-started.txt"
// beside itself (written through a temporary name, so a reader never sees half of it):
//   cwd=<working folder>
//   VEYRA2_LAUNCHER=<value, or "(unset)">
//   args=<number of arguments>
// all in UTF-8, then ends at once.
#include <windows.h>

#include <string>

#include "helper_common.hpp"

namespace {

using veyra::wtest_helper::utf8;

std::wstring variable(const wchar_t* name, bool& present) {
    std::wstring value(32768, L'\0');
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    present = length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    value.resize(length < value.size() ? length : 0);
    return value;
}

}  // namespace

int wmain(int argc, wchar_t**) {
    const std::wstring own = veyra::wtest_helper::own_path();
    const std::wstring folder = own.substr(0, own.find_last_of(L'\\'));

    std::wstring cwd(32768, L'\0');
    cwd.resize(GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
    bool present = false;
    const std::wstring marker = variable(L"VEYRA2_LAUNCHER", present);

    const std::string text = "cwd=" + utf8(cwd) + "\nVEYRA2_LAUNCHER=" + (present ? utf8(marker) : "(unset)") +
                             "\nargs=" + std::to_string(argc - 1) + "\n";
    const std::wstring final_name = folder + L"\\client-started.txt";
    const std::wstring partial = final_name + L".part";
    if (!veyra::wtest_helper::write_all(partial, text)) return 1;
    return MoveFileExW(partial.c_str(), final_name.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
