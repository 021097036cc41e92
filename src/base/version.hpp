// The launcher's own version.
//
// Threads: any.
#pragma once

#include <string_view>

namespace veyra {

// Release date, a point, the release's number on that day. Compared for equality only. Set by the
// build (VEYRA2_LAUNCHER_VERSION) in a file of its own, so that it is one datum in the runtime
// library, read by every user rather than folded into their code.
extern const std::string_view LAUNCHER_VERSION;

}  // namespace veyra
