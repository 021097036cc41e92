/*
 * Fixes the release key's text from a build macro and turns key text into bytes, but only when
 * key_form finds it usable.
 */
#include "trust/release_key.hpp"

#include "trust/key_form.hpp"

#ifndef VEYRA2_RELEASE_PUBKEY
#error "The build must give the release public key (VEYRA2_RELEASE_PUBKEY)"
#endif

namespace veyra::trust {

namespace {

constexpr std::string_view BUILT_IN_KEY = VEYRA2_RELEASE_PUBKEY;
static_assert(BUILT_IN_KEY.size() == 64, "the release public key is 64 hexadecimal characters");

}  // namespace

const std::string_view CHAVE_PUBLICA_RELEASE = BUILT_IN_KEY;

std::optional<PublicKey> release_public_key(std::string_view hex) {
    if (key_form(hex) != KeyForm::Usable) return std::nullopt;
    // Decodes the text a second time, because key_form hands back a verdict and not the bytes.
    return public_key_from_hex(hex);
}

}  // namespace veyra::trust
