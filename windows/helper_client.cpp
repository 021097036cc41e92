// A stand-in for "Veyra 2 Client.exe": records how the launcher started it, in "client-started.txt"
// beside itself (written through a temporary name, so a reader never sees half of it):
//   cwd=<working folder>
//   VEYRA2_LAUNCHER=<value, or "(unset)">
//   args=<number of arguments>
// all in UTF-8, then ends at once.
#include <windows.h>

#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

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
    std::wstring own(32768, L'\0');
    own.resize(GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size())));
    const std::wstring folder = own.substr(0, own.find_last_of(L'\\'));

    std::wstring cwd(32768, L'\0');
    cwd.resize(GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
    bool present = false;
    const std::wstring marker = variable(L"VEYRA2_LAUNCHER", present);

    const std::string text = "cwd=" + utf8(cwd) + "\nVEYRA2_LAUNCHER=" + (present ? utf8(marker) : "(unset)") +
                             "\nargs=" + std::to_string(argc - 1) + "\n";
    const std::wstring final_name = folder + L"\\client-started.txt";
    const std::wstring partial = final_name + L".part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || written != text.size()) return 1;
    return MoveFileExW(partial.c_str(), final_name.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
