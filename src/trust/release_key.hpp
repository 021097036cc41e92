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
[[nodiscard]] std::optional<PublicKey> public_key_from_hex(std::string_view hex);

}  // namespace veyra::trust
