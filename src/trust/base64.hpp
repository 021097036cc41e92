// Base64 in the standard alphabet with "=" padding, read strictly: the signed envelope's bytes are
// taken exactly as written or not at all.
//
// Threads: pure functions, usable anywhere.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace veyra::trust {

class Base64Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws Base64Error for a character outside the alphabet (blanks and line breaks included), a
// length that is not a multiple of four, padding that is missing, misplaced or followed by
// anything, or padding bits that are not zero.
[[nodiscard]] std::string base64_decode(std::string_view text);

[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string base64_encode(std::string_view bytes);

}  // namespace veyra::trust
