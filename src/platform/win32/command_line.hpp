// Private to the Win32 bodies: Windows passes a child one command-line string, and the child's C
// runtime splits it back into arguments. This builds the string that splits back exactly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veyra::platform::win32 {

std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& arguments);

}  // namespace veyra::platform::win32
