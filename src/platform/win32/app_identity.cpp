#include <exception>

#include "platform/common/app_identity_store.hpp"
#include "platform/platform.hpp"
#include "platform/win32/library.hpp"
#include "platform/win32/wide.hpp"

namespace veyra::platform {

namespace {

using SetAppIdFn = HRESULT(WINAPI*)(PCWSTR);

}  // namespace

void set_app_identity(std::string_view identity) {
    try {
        detail::remember_app_identity(identity);
        // Looked up at run time because Windows 7 was the first to have it; without it the
        // taskbar simply groups by executable, which is acceptable.
        if (auto set_id = win32::system_function<SetAppIdFn>(
                L"shell32.dll", "SetCurrentProcessExplicitAppUserModelID")) {
            const std::wstring wide = win32::to_wide(identity);
            set_id(wide.c_str());
        }
    } catch (const std::exception&) {
        // Ignored like every other failure here: the windows merely group less neatly.
    }
}

}  // namespace veyra::platform
