#include <windows.h>

#include "platform/platform.hpp"

namespace veyra::platform {

// FR_PRIVATE keeps the font out of other programs' font lists, and it goes away with the process,
// so there is nothing to remove later.
void register_private_font(const std::filesystem::path& font_file) {
    AddFontResourceExW(font_file.c_str(), FR_PRIVATE, nullptr);
}

}  // namespace veyra::platform
