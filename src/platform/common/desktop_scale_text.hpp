// Reading a desktop's scale out of the texts X11 desktops leave it in. Pure text work, shared by
// the POSIX body of desktop_scale and its tests.
//
// Threads: any.
#pragma once

#include <optional>
#include <string_view>

namespace veyra::platform {

// The value of the Xft.dpi resource over 96, from the text of an X resource database (the
// RESOURCE_MANAGER property: "name:\tvalue" lines). Nullopt when it holds none or no number.
std::optional<double> xft_dpi_scale(std::string_view resources);

// GDK_SCALE's value: a whole number of 1 or more. Nullopt for anything else.
std::optional<double> gdk_scale(std::string_view value);

}  // namespace veyra::platform
