/*
 * Computes both digests over whole strings held in memory, one by hand and one through OpenSSL.
 */
#include "support/digests.hpp"

#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <cstdio>

namespace veyra::testing {

std::string crc_text_of(const std::string& content) {
    // Bit by bit, so that it shares nothing with the code under test.
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char ch : content) {
        crc ^= static_cast<unsigned char>(ch);
        // 0 - 1 is all ones and 0 - 0 is zero, so the polynomial is mixed in only when the low bit
        // was set.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1U) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    crc ^= 0xFFFFFFFFU;
    char text[16];
    // Leading zeros are dropped: 0x0000ab12 gives "ab12", and empty content gives "0".
    std::snprintf(text, sizeof text, "%x", crc);
    return text;
}

std::string sha256_hex_of(const std::string& content) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest.data());
    std::string hex;
    char pair[3];
    for (const unsigned char byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

}  // namespace veyra::testing
