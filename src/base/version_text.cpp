#include "base/version.hpp"

#ifndef VEYRA2_LAUNCHER_VERSION
#error "VEYRA2_LAUNCHER_VERSION is set by the build"
#endif

namespace veyra {

// Nothing else lives here: a new version rebuilds this file alone, and the text is found once in
// the library's bytes (the self-update tests make the next version by changing it in place).
const std::string_view LAUNCHER_VERSION = VEYRA2_LAUNCHER_VERSION;

}  // namespace veyra
