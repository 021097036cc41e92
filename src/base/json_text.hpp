// JSON text in and out. Reading is strict (UTF-8 validated, no byte-order mark, nothing after the
// value, bounded nesting) and keeps members in document order; a repeated member name keeps its
// first place and its last value. Writing produces the launcher's one wire form: every character
// outside ASCII escaped as \uXXXX (surrogate pairs above U+FFFF) and the separators ", " and ": ".
//
// Threads: any.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "base/json_value.hpp"

namespace veyra::json {

// The text is not valid UTF-8 or not valid JSON. The name is the one logs and failure reports show.
class JSONDecodeError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws JSONDecodeError when `text` is not one valid JSON value in valid UTF-8.
Value parse(std::string_view text);

std::string write(const Value& value);

// Appends `text` as a JSON string in the same wire form.
void append_string(std::string& out, std::string_view text);

}  // namespace veyra::json
