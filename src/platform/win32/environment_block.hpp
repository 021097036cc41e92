// Private to the Win32 bodies: how Windows names and lays out environment variables.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace veyra::platform::win32 {

// Windows treats "Path" and "PATH" as one variable.
bool same_variable_name(std::wstring_view a, std::wstring_view b);

// The block CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT: "name=value" strings each ending
// in NUL, sorted by name without regard to case, with one more NUL after the last.
std::wstring environment_block(const Environment& environment);

}  // namespace veyra::platform::win32
