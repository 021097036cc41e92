#include <exception>

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "platform/platform.hpp"
#include "platform/win32/wide.hpp"

namespace veyra::platform {

bool open_in_browser(const std::string& address) {
    std::wstring wide;
    try {
        wide = win32::to_wide(address);
    } catch (const std::exception&) {
        return false;
    }
    // The browser's shell handler may be a COM object, and the shell expects the calling thread to
    // have COM ready; this may run on any thread, so it is set up here for the call's duration.
    // RPC_E_CHANGED_MODE means the thread already has COM of the other kind, which also serves.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Values above 32 mean success; smaller ones are error codes squeezed into the same type.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (SUCCEEDED(com)) CoUninitialize();
    return result > 32;
}

}  // namespace veyra::platform
