#include "trust/release_key.hpp"

#ifndef VEYRA2_RELEASE_PUBKEY
#error "The build must give the release public key (VEYRA2_RELEASE_PUBKEY)"
#endif

namespace veyra::trust {

namespace {

constexpr std::string_view BUILT_IN_KEY = VEYRA2_RELEASE_PUBKEY;
static_assert(BUILT_IN_KEY.size() == 64, "the release public key is 64 hexadecimal characters");

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const std::string_view CHAVE_PUBLICA_RELEASE = BUILT_IN_KEY;

std::optional<PublicKey> public_key_from_hex(std::string_view hex) {
    PublicKey key{};
    if (hex.size() != key.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = hex_digit(hex[2 * i]);
        const int low = hex_digit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return key;
}

}  // namespace veyra::trust
