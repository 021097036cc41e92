// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veyra::utf8 {

bool is_valid(std::string_view text);

// Decodes the code point at `pos` and advances `pos`; nullopt (pos unchanged) on invalid input.
std::optional<char32_t> next(std::string_view text, std::size_t& pos);

// White space as text processing usually understands it (ASCII blanks and controls 0x1C-0x1F,
// NEL, NBSP and the Unicode space separators).
bool is_space(char32_t c);

// `text` without leading and trailing white space; `text` must be valid UTF-8.
std::string_view strip(std::string_view text);

// Appends the UTF-8 form of `cp`, which must be a Unicode scalar value.
void append(std::string& out, char32_t cp);

// Whether `text`, with its ASCII capitals lowered, equals `lower` (which holds no capitals).
bool equals_ascii_lower(std::string_view text, std::string_view lower);

}  // namespace veyra::utf8
