// Counts written as text, read the one way the screen reads them everywhere.
//
// Threads: pure functions, usable anywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json_value.hpp"

namespace veyra::screen {

// A whole decimal number as text: blanks around it, an optional sign, digits with single "_"
// between them. The sign ("-" or empty) and the digits without leading zeros; nullopt when it is
// not one, or when it has more digits than any count could.
[[nodiscard]] std::optional<std::pair<std::string_view, std::string>> whole_number(std::string_view text);

// A count with its digits grouped by threes with "."; a value that is not a whole number keeps
// its own text; nothing, a list or an object gives the empty text.
[[nodiscard]] std::string fmtnum(const json::Value& n);

}  // namespace veyra::screen
