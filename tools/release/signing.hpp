// Ed25519 release keys and signatures on OpenSSL: what the release tool and the tests use to make
// envelopes that the launcher accepts. The launcher itself only verifies.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "trust/release_key.hpp"

struct evp_pkey_st;

namespace veyra::release {

class SigningError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SigningKey {
public:
    // A fresh key from the system's random source.
    static SigningKey generate();
    // A PEM private key as `private_pem` writes it. Throws SigningError when it is not an Ed25519
    // private key.
    static SigningKey from_pem(std::string_view pem);
    // Reads a key file, refusing one that users other than its owner may read.
    static SigningKey load(const std::filesystem::path& file);

    [[nodiscard]] std::string private_pem() const;
    [[nodiscard]] trust::PublicKey public_key() const;
    [[nodiscard]] std::string public_key_hex() const;
    // The 64-byte signature of `message`.
    [[nodiscard]] std::string sign(std::string_view message) const;

private:
    struct Free {
        void operator()(evp_pkey_st* key) const;
    };
    explicit SigningKey(evp_pkey_st* key) : key_(key) {}
    std::unique_ptr<evp_pkey_st, Free> key_;
};

// Writes a new private key file readable only by its owner; refuses to overwrite one.
void write_private_key(const std::filesystem::path& file, const SigningKey& key);

// The envelope for `manifest` signed by `key`. Throws SigningError when the manifest is not what
// the launcher accepts: pure ASCII, a JSON object whose "cliente" member is an object, a "serie"
// and an "expira" of the forms of trust/release_order.hpp when present, and small enough that its
// envelope fits the launcher's reply limit.
[[nodiscard]] std::string sign_manifest(std::string_view manifest, const SigningKey& key);

}  // namespace veyra::release
