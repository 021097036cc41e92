// Ed25519 verification against OpenSSL's. The first byte chooses the form of the rest:
//   even: public key (32 bytes), signature (64), message (the rest), as they come;
//   odd:  private seed (32), a 96-byte mask, message (the rest): the message is signed with
//         OpenSSL, then the mask is XORed over key and signature, so that valid signatures and
//         their near misses are both reached.
// Our rules and OpenSSL's (3.0) are the same for S (S < L), for R (decoded only when canonical;
// OpenSSL compares R's bytes with a canonical encoding, which no other encoding equals), for the
// hash (over R and the key as received) and for the cofactorless equation; neither refuses
// small-order keys or R. They differ only for the public key: OpenSSL reduces a y >= p and lets
// x = 0 carry the sign bit, both of which we refuse. So: for a canonical key both must answer
// the same; for any key, ours accepting implies OpenSSL accepting.
//
// Threads: libFuzzer's one thread.
#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "trust/ed25519.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

bool openssl_verifies(const Bytes& key, const Bytes& signature, std::span<const std::uint8_t> message) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) std::abort();
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

bool openssl_signs(std::span<const std::uint8_t> seed, std::span<const std::uint8_t> message, Bytes& key,
                   Bytes& signature) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()), EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    key.assign(32, 0);
    signature.assign(64, 0);
    std::size_t key_length = key.size();
    std::size_t signature_length = signature.size();
    return pkey && ctx && EVP_PKEY_get_raw_public_key(pkey.get(), key.data(), &key_length) == 1 &&
           EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
           EVP_DigestSign(ctx.get(), signature.data(), &signature_length, message.data(), message.size()) == 1;
}

// The key's y (its bytes with the sign bit cleared) is below p = 2^255 - 19, and x = 0 (y = 1 or
// y = p - 1) does not come with the sign bit.
bool canonical_key(const Bytes& key) {
    bool top_all_ones = (key[31] & 0x7FU) == 0x7FU;
    for (int i = 1; i < 31; ++i) top_all_ones = top_all_ones && key[static_cast<std::size_t>(i)] == 0xFF;
    if (top_all_ones && key[0] >= 0xED) return false;  // y >= p
    if ((key[31] & 0x80U) == 0) return true;
    bool y_is_one = key[0] == 1 && (key[31] & 0x7FU) == 0;
    for (int i = 1; i < 31; ++i) y_is_one = y_is_one && key[static_cast<std::size_t>(i)] == 0;
    const bool y_is_p_minus_one = top_all_ones && key[0] == 0xEC;
    return !y_is_one && !y_is_p_minus_one;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool signed_form = (data[0] & 1U) != 0;
    const std::span<const std::uint8_t> body(data + 1, size - 1);
    const std::size_t head = signed_form ? 32 + 96 : 96;
    if (body.size() < head) return 0;
    const std::span<const std::uint8_t> message = body.subspan(head);

    Bytes key;
    Bytes signature;
    if (signed_form) {
        if (!openssl_signs(body.first(32), message, key, signature)) std::abort();
        for (std::size_t i = 0; i < 32; ++i) key[i] ^= body[32 + i];
        for (std::size_t i = 0; i < 64; ++i) signature[i] ^= body[64 + i];
    } else {
        key.assign(body.begin(), body.begin() + 32);
        signature.assign(body.begin() + 32, body.begin() + 96);
    }

    const bool ours = veyra::trust::ed25519_verificar(key, message, signature);
    const bool theirs = openssl_verifies(key, signature, message);
    if (ours && !theirs) std::abort();
    if (canonical_key(key) && ours != theirs) std::abort();

    // Lengths other than 32 and 64 are refused, never read past.
    const Bytes short_key(key.begin(), key.begin() + 31);
    const Bytes long_signature = [&] {
        Bytes s = signature;
        s.push_back(0);
        return s;
    }();
    if (veyra::trust::ed25519_verificar(short_key, message, signature)) std::abort();
    if (veyra::trust::ed25519_verificar(key, message, long_signature)) std::abort();
    return 0;
}
