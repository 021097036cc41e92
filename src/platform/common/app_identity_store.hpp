// The application identity as last set, kept alike on every platform; each platform's
// set_app_identity records it here besides telling its own window system.
#pragma once

#include <string_view>

namespace veyra::platform::detail {

void remember_app_identity(std::string_view identity);

}  // namespace veyra::platform::detail
