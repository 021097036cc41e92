// Reads, from outside, what the launcher did to its own window: finds the top-level window titled
// exactly as the first argument and prints one line
//   found=1 appwindow=<0|1> toolwindow=<0|1> dpi=<awareness of its process, or -1> icon=<0|1>
//           iconic=<0|1> visible=<0|1> foreground=<0|1>
// or "found=0" (exit code 1) when there is none. With --minimize as the second argument it first
// minimises the window, as a player would, and waits until the system says it is.
#include <windows.h>

#include <shellscalingapi.h>

#include <cstdio>
#include <string_view>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    HWND window = FindWindowW(nullptr, argv[1]);
    if (window == nullptr) {
        std::printf("found=0\n");
        return 1;
    }
    if (argc >= 3 && std::wstring_view(argv[2]) == L"--minimize") {
        ShowWindow(window, SW_MINIMIZE);
        for (int i = 0; i < 50 && !IsIconic(window); ++i) Sleep(100);
    }
    // The launcher rewrites the style of its top-level window, the one the taskbar shows.
    HWND top = GetAncestor(window, GA_ROOTOWNER);
    if (top == nullptr) top = window;
    const LONG_PTR style = GetWindowLongPtrW(top, GWL_EXSTYLE);
    int awareness = -1;
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    if (HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, process_id)) {
        using Query = HRESULT(WINAPI*)(HANDLE, PROCESS_DPI_AWARENESS*);
        if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
            const auto query =
                reinterpret_cast<Query>(reinterpret_cast<void (*)()>(GetProcAddress(shcore, "GetProcessDpiAwareness")));
            PROCESS_DPI_AWARENESS value{};
            if (query != nullptr && SUCCEEDED(query(process, &value))) awareness = static_cast<int>(value);
        }
        CloseHandle(process);
    }
    const bool icon = SendMessageW(window, WM_GETICON, ICON_BIG, 0) != 0 ||
                      SendMessageW(window, WM_GETICON, ICON_SMALL, 0) != 0 || GetClassLongPtrW(window, GCLP_HICON) != 0;
    std::printf("found=1 appwindow=%d toolwindow=%d dpi=%d icon=%d iconic=%d visible=%d foreground=%d\n",
                (style & WS_EX_APPWINDOW) ? 1 : 0, (style & WS_EX_TOOLWINDOW) ? 1 : 0, awareness, icon ? 1 : 0,
                IsIconic(window) ? 1 : 0, IsWindowVisible(window) ? 1 : 0, GetForegroundWindow() == window ? 1 : 0);
    return 0;
}
