#include "platform/platform.hpp"

namespace veyra::platform {

// Segoe UI ships with every supported Windows, always at these paths.
std::filesystem::path ui_font_file(FontWeight weight) {
    return weight == FontWeight::Bold ? std::filesystem::path("C:/Windows/Fonts/segoeuib.ttf")
                                      : std::filesystem::path("C:/Windows/Fonts/segoeui.ttf");
}

}  // namespace veyra::platform
