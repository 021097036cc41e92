// Reads, from outside, what the launcher did to its own window: finds the top-level window titled
// exactly as the first argument and prints one line
//   found=1 appwindow=<0|1> toolwindow=<0|1> dpi=<awareness of its process, or -1> icon=<0|1>
//           iconic=<0|1> visible=<0|1> foreground=<0|1> aumid=<the window's application identity, or ->
// or "found=0" (exit code 1) when there is none. With --minimize as the second argument it first
// minimises the window, as a player would, and waits until the system says it is.
#include <windows.h>

#include <objbase.h>
#include <propidl.h>
#include <propsys.h>
#include <shellscalingapi.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The application identity in the window's own property store, as the taskbar reads it.
std::string window_identity(HWND window) {
    using GetStoreFn = HRESULT(WINAPI*)(HWND, REFIID, void**);
    constexpr PROPERTYKEY identity_key{
        {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};
    HMODULE shell = LoadLibraryW(L"shell32.dll");
    const auto get_store = shell == nullptr ? nullptr
                                            : reinterpret_cast<GetStoreFn>(reinterpret_cast<void (*)()>(
                                                  GetProcAddress(shell, "SHGetPropertyStoreForWindow")));
    if (get_store == nullptr) return "-";
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string identity = "-";
    IPropertyStore* store = nullptr;
    if (SUCCEEDED(get_store(window, IID_IPropertyStore, reinterpret_cast<void**>(&store))) && store != nullptr) {
        PROPVARIANT value;
        PropVariantInit(&value);
        if (SUCCEEDED(store->GetValue(identity_key, &value)) && value.vt == VT_LPWSTR && value.pwszVal != nullptr) {
            const int size = WideCharToMultiByte(CP_UTF8, 0, value.pwszVal, -1, nullptr, 0, nullptr, nullptr);
            if (size > 1) {
                identity.assign(static_cast<std::size_t>(size - 1), '\0');
                WideCharToMultiByte(CP_UTF8, 0, value.pwszVal, -1, identity.data(), size, nullptr, nullptr);
            }
        }
        PropVariantClear(&value);
        store->Release();
    }
    return identity;
}

}  // namespace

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
    std::printf("found=1 appwindow=%d toolwindow=%d dpi=%d icon=%d iconic=%d visible=%d foreground=%d aumid=%s\n",
                (style & WS_EX_APPWINDOW) ? 1 : 0, (style & WS_EX_TOOLWINDOW) ? 1 : 0, awareness, icon ? 1 : 0,
                IsIconic(window) ? 1 : 0, IsWindowVisible(window) ? 1 : 0, GetForegroundWindow() == window ? 1 : 0,
                window_identity(window).c_str());
    return 0;
}
