// Built into the executable only, never into the runtime library it loads.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/runtime_entry.hpp"

namespace veyra::platform {

namespace {

// Gives the folder without a trailing separator: "C:\Games\a.exe" yields "C:\Games". Empty when
// the path cannot be had.
std::wstring executable_folder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD len = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (len == 0) return {};
        // A path that does not fit is cut and the buffer's size returned, so only a smaller result
        // is complete. The buffer doubles from 260 up to 33280 before giving up.
        if (len < buffer.size()) {
            buffer.resize(len);
            break;
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
    const std::size_t slash = buffer.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : buffer.substr(0, slash);
}

// Shows the text with the system's message for code, and returns 1 so that the caller can return
// it directly.
int fail(const std::wstring& what, DWORD code) {
    std::wstring text = what + L"\n\n";
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (length > 0 && message != nullptr) text.append(message, length);
    LocalFree(message);
    text += L"\nReinstale o launcher. / Reinstall the launcher.";
    MessageBoxW(nullptr, text.c_str(), L"Veyra 2", MB_OK | MB_ICONERROR);
    return 1;
}

}  // namespace

// Loads the library, finds its entry point and returns what that returns. The module is never
// freed here.
int run_runtime_library() {
    const std::wstring library = executable_folder() + L"\\_internal\\veyra2.dll";
    // The library's own folder joins the search for the libraries it imports in turn.
    HMODULE module = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) return fail(L"Não foi possível carregar " + library, GetLastError());
    using Entry = int (*)();
    const auto entry = reinterpret_cast<Entry>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, RUNTIME_ENTRY_NAME)));
    if (entry == nullptr) return fail(library + L" não tem o ponto de entrada do launcher.", GetLastError());
    return entry();
}

void end_process_now(int code) {
    // TerminateProcess runs no exit handlers or destructors, so buffered C output must be written
    // out first.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    ExitProcess(static_cast<UINT>(code));  // only if the system refused the first
}

}  // namespace veyra::platform
