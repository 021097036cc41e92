// The release public key this launcher trusts, fixed when the launcher is built.
//
// Threads: constants and pure functions, usable anywhere.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace veyra::trust {

// 64 lowercase hexadecimal characters; replacing the release key means shipping a new launcher.
extern const std::string_view CHAVE_PUBLICA_RELEASE;

using PublicKey = std::array<std::uint8_t, 32>;

// The 32 bytes of a key written as 64 hexadecimal characters (either case); nothing otherwise.
[[nodiscard]] constexpr std::optional<PublicKey> public_key_from_hex(std::string_view hex) {
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    PublicKey key{};
    if (hex.size() != key.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = digit(hex[2 * i]);
        const int low = digit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return key;
}

// The key that releases are checked against: `hex` when it is a usable key (trust/key_form.hpp),
// nothing otherwise, and then nothing from the server is trusted. A key that cannot be read never
// falls back to some other key.
[[nodiscard]] std::optional<PublicKey> release_public_key(std::string_view hex);

}  // namespace veyra::trust
