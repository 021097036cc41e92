// The CRC text and the SHA-256 hex of bytes, computed independently of the update code, for
// tests to state what the launcher must compute.
#pragma once

#include <string>

namespace veyra::testing {

std::string crc_text_of(const std::string& content);
std::string sha256_hex_of(const std::string& content);

}  // namespace veyra::testing
