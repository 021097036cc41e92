/*
 * Wraps OpenSSL's Ed25519 operations to make, load and use the key that signs a release manifest.
 * A key enters through `generate` or `from_pem`, and `load` checks the file before passing its
 * text to `from_pem`. `sign_manifest` tests a manifest against the launcher's rules, then signs
 * the exact text it was given and wraps both into an envelope. Failures surface as SigningError,
 * with OpenSSL's own reason added where it left one.
 */
#include "signing.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <iterator>

#include "base/json_text.hpp"
#include "net/http.hpp"
#include "platform/platform.hpp"
#include "trust/envelope.hpp"
#include "trust/release_order.hpp"

namespace veyra::release {

namespace {

// A key file is a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t MAX_KEY_FILE_BYTES = 64 * 1024;

// Takes the oldest queued OpenSSL error, usually the root cause, and clears the rest so that a
// later failure does not report a stale reason.
[[noreturn]] void fail(const std::string& what) {
    const unsigned long code = ERR_get_error();
    std::string text = what;
    if (code != 0) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        text += ": ";
        text += reason;
    }
    ERR_clear_error();
    throw SigningError(text);
}

// These deleters let unique_ptr release OpenSSL objects on every exit, including when `fail`
// throws.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct KeyContextFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};

}  // namespace

// Defined here because the header only forward-declares the key's struct, which spares its users
// the OpenSSL headers.
void SigningKey::Free::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

SigningKey SigningKey::generate() {
    std::unique_ptr<EVP_PKEY_CTX, KeyContextFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1) {
        fail("could not generate an Ed25519 key");
    }
    return SigningKey(key);
}

SigningKey SigningKey::from_pem(std::string_view pem) {
    // The BIO reads the caller's bytes in place without copying them, so `pem` must stay alive
    // until parsing ends.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) fail("out of memory");
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
    if (key == nullptr) fail("not a PEM private key");
    // Ownership is taken before the type check, so a key of another kind is freed when the next
    // line throws.
    SigningKey signing(key);
    if (EVP_PKEY_id(key) != EVP_PKEY_ED25519) throw SigningError("the private key is not an Ed25519 key");
    return signing;
}

SigningKey SigningKey::load(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) throw SigningError("cannot read the key file " + file.string() + ": " + ec.message());
    if (size > MAX_KEY_FILE_BYTES) throw SigningError("the key file " + file.string() + " is too large to be a key");
    // Permissions are tested before any key bytes are read.
    if (platform::readable_by_others(file)) {
        throw SigningError("the key file " + file.string() +
                           " may be read by other users; make it readable by its owner only (chmod 600)");
    }
    std::ifstream in(file, std::ios::binary);
    std::string pem(static_cast<std::size_t>(size), '\0');
    in.read(pem.data(), static_cast<std::streamsize>(pem.size()));
    // A file that shrank after its size was taken gives a short read and is refused here instead
    // of being parsed with trailing zeros.
    if (!in || static_cast<std::uintmax_t>(in.gcount()) != size) {
        throw SigningError("cannot read the key file " + file.string());
    }
    return from_pem(pem);
}

std::string SigningKey::private_pem() const {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // The null cipher writes the PEM unencrypted, so whoever holds this text holds the key.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        fail("could not write the private key");
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // The BIO owns the memory behind `data`, so the text is copied out before the BIO is freed on
    // return.
    return std::string(data, static_cast<std::size_t>(length));
}

trust::PublicKey SigningKey::public_key() const {
    trust::PublicKey key{};
    std::size_t length = key.size();
    // `length` goes in as the buffer's capacity and comes back as the bytes written; both must
    // match the fixed key size.
    if (EVP_PKEY_get_raw_public_key(key_.get(), key.data(), &length) != 1 || length != key.size()) {
        fail("could not read the public key");
    }
    return key;
}

std::string SigningKey::public_key_hex() const {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : public_key()) {
        // High four bits first: byte 0xA7 gives "a7".
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

std::string SigningKey::sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(EVP_MD_CTX_new());
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    // The digest argument stays null because Ed25519 does its own hashing; the message must be
    // passed whole in one call.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        length != 64) {
        fail("could not sign");
    }
    return signature;
}

void write_private_key(const std::filesystem::path& file, const SigningKey& key) {
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) throw SigningError("refusing to overwrite " + file.string());
    if (!platform::create_private_file(file, key.private_pem())) {
        throw SigningError("cannot create the key file " + file.string());
    }
}

std::string sign_manifest(std::string_view manifest, const SigningKey& key) {
    // The launcher's reply limit holds the base64 text (4 bytes per 3) and the envelope's frame.
    const std::size_t largest = (net::MAX_REPLY_BYTES - 1024) / 4 * 3;
    // Dividing first rounds down to whole base64 groups: 4002 bytes of room would allow 1000
    // groups, so a 3000-byte manifest.
    if (manifest.size() > largest) {
        throw SigningError("the manifest has " + std::to_string(manifest.size()) +
                           " bytes; its envelope would exceed the launcher's limit of " +
                           std::to_string(net::MAX_REPLY_BYTES) + " bytes");
    }
    for (const char c : manifest) {
        // The cast matters where char is signed: bytes above 0x7F would be negative there and pass
        // the comparison.
        if (static_cast<unsigned char>(c) > 0x7F) {
            throw SigningError("the manifest must be pure ASCII (write other characters as \\u escapes)");
        }
    }
    json::Value parsed;
    try {
        // Parsed only for the checks below; the signature covers the original text, never a
        // rewritten form.
        parsed = json::parse(manifest);
    } catch (const std::exception& failure) {
        throw SigningError(std::string("the manifest is not valid JSON: ") + failure.what());
    }
    const json::Value* cliente = parsed.find("cliente");
    if (cliente == nullptr || !cliente->is_object()) {
        throw SigningError("the manifest must be a JSON object whose \"cliente\" member is an object");
    }
    try {
        // Only the exception matters here; `publish` reads the serie back through the same
        // function on its next run.
        static_cast<void>(trust::release_order_of(parsed));
    } catch (const std::exception& failure) {
        throw SigningError(std::string("launchers would refuse the manifest: ") + failure.what());
    }
    return trust::envelope_text(manifest, key.sign(manifest));
}

}  // namespace veyra::release
