// Whole lines to standard output from any thread: lines of different threads never interleave,
// and each is flushed at once so a script that follows the output sees it as it happens.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veyra::devserver {

// Writes `line` and a line feed. Any thread.
void print_line(std::string_view line);

// `bytes` as one printable line: control bytes become blanks, and beyond `limit` bytes the text is
// cut with a note of the full size.
std::string printable(std::string_view bytes, std::size_t limit);

}  // namespace veyra::devserver
