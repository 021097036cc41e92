// The child the tests start. Three roles, chosen by the first argument:
//   --record FILE   writes what it was started with (arguments, working folder, how it was asked
//                   to show, its environment) into FILE, through a temporary name so that the
//                   test never reads half a file;
//   --linger MS     stays alive MS milliseconds (a launcher that has not ended yet);
//   (none)          a stand-in launcher executable: writes "relaunched.txt" beside itself holding
//                   its own file size, which tells an old copy from a new one.
#include <windows.h>

#include <cwchar>
#include <string>

#include "helper_common.hpp"

namespace {

using veyra::wtest_helper::utf8;
using veyra::wtest_helper::own_path;
using veyra::wtest_helper::write_all;

int record(int argc, wchar_t** argv) {
    std::string text;
    for (int i = 3; i < argc; ++i) text += "arg=" + utf8(argv[i]) + "\n";
    std::wstring cwd(32768, L'\0');
    cwd.resize(GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
    text += "cwd=" + utf8(cwd) + "\n";
    STARTUPINFOW startup{};
    GetStartupInfoW(&startup);
    const bool hidden = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 && startup.wShowWindow == SW_HIDE;
    text += std::string("show=") + (hidden ? "hidden" : "default") + "\n";
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1)
            text += "env=" + utf8(entry) + "\n";
        FreeEnvironmentStringsW(block);
    }
    const std::wstring target = argv[2];
    const std::wstring partial = target + L".partial";
    if (!write_all(partial, text)) return 2;
    return MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 3;
}

int relaunched() {
    const std::wstring self = own_path();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(self.c_str(), GetFileExInfoStandard, &data)) return 2;
    const std::wstring folder = self.substr(0, self.find_last_of(L"\\/"));
    return write_all(folder + L"\\relaunched.txt", std::to_string(data.nFileSizeLow) + "\n") ? 0 : 3;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && std::wstring(argv[1]) == L"--record") return record(argc, argv);
    if (argc >= 3 && std::wstring(argv[1]) == L"--linger") {
        Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
        return 0;
    }
    return relaunched();
}
