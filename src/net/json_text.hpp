// JSON text in and out. Reading is strict (UTF-8 validated, no byte-order mark, nothing after the
// value, bounded nesting) and keeps members in document order; a repeated member name keeps its
// first place and its last value. Writing produces the launcher's one wire form: every character
// outside ASCII escaped as \uXXXX (surrogate pairs above U+FFFF) and the separators ", " and ": ".
//
// Threads: any.
#pragma once

#include <string>
#include <string_view>

#include "net/json_value.hpp"

namespace veyra::json {

// Throws net::JSONDecodeError when `text` is not one valid JSON value in valid UTF-8.
Value parse(std::string_view text);

std::string write(const Value& value);

// Appends `text` as a JSON string in the same wire form.
void append_string(std::string& out, std::string_view text);

}  // namespace veyra::json
