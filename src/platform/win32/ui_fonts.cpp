#include <windows.h>

#include <iterator>

#include "platform/platform.hpp"

namespace veyra::platform {

// Segoe UI ships with every supported Windows, in the Fonts folder of the Windows folder, which
// is not on C: on every machine.
std::filesystem::path ui_font_file(FontWeight weight) {
    wchar_t windows[MAX_PATH + 1];
    const UINT length = GetWindowsDirectoryW(windows, static_cast<UINT>(std::size(windows)));
    if (length == 0 || length >= std::size(windows)) return {};
    return std::filesystem::path(windows, windows + length) / L"Fonts" /
           (weight == FontWeight::Bold ? L"segoeuib.ttf" : L"segoeui.ttf");
}

}  // namespace veyra::platform
