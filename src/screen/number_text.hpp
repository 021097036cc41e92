// Counts written as text, read the one way the screen reads them everywhere.
//
// Threads: pure functions, usable anywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace veyra::screen {

// A whole decimal number as text: blanks around it, an optional sign, digits with single "_"
// between them. The sign ("-" or empty) and the digits without leading zeros; nullopt when it is
// not one, or when it has more digits than any count could.
[[nodiscard]] std::optional<std::pair<std::string_view, std::string>> whole_number(std::string_view text);

}  // namespace veyra::screen
