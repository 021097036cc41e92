// Whether a text is a release key worth trusting, decided at compile time as well as at run time:
// the build refuses a key it is given that fails here (cmake/release_key_check.cpp.in).
//
// Threads: pure functions, usable anywhere.
#pragma once

#include <string_view>

#include "trust/ed25519.hpp"
#include "trust/release_key.hpp"

namespace veyra::trust {

enum class KeyForm {
    Usable,
    NotHex,      // not 64 hexadecimal characters
    NotAPoint,   // the bytes are no point encoding the verification decodes
    SmallOrder,  // a point of order 1, 2, 4 or 8: forged signatures verify under it
};

constexpr KeyForm key_form(std::string_view hex) {
    const std::optional<PublicKey> key = public_key_from_hex(hex);
    if (!key) return KeyForm::NotHex;
    const std::optional<Point> point = _ed_ponto(*key);
    if (!point) return KeyForm::NotAPoint;
    if (has_small_order(*point)) return KeyForm::SmallOrder;
    return KeyForm::Usable;
}

}  // namespace veyra::trust
