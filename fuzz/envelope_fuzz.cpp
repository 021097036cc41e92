// The signed release envelope as the launcher reads a fetched body. The first byte chooses the
// form: even, the rest is the body as it came; odd, the rest is a manifest that is signed with a
// fixed test key and wrapped the way the release tool does, so that the manifest reading behind
// the signature check is reached too.
//
// Threads: libFuzzer's one thread.
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/json_text.hpp"
#include "trust/envelope.hpp"

namespace {

using veyra::trust::PublicKey;

// A fixed private key: the fuzz run needs a signer, not a secret.
constexpr std::array<std::uint8_t, 32> TEST_SEED = {
    0x46, 0x75, 0x7a, 0x7a, 0x20, 0x6f, 0x6e, 0x6c, 0x79, 0x3a, 0x20, 0x6e, 0x6f, 0x74, 0x20, 0x61,
    0x20, 0x72, 0x65, 0x6c, 0x65, 0x61, 0x73, 0x65, 0x20, 0x6b, 0x65, 0x79, 0x2e, 0x2e, 0x2e, 0x21,
};

struct Signer {
    EVP_PKEY* key = nullptr;
    PublicKey public_key{};
};

const Signer& signer() {
    static const Signer s = [] {
        Signer made;
        made.key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, TEST_SEED.data(), TEST_SEED.size());
        std::size_t length = made.public_key.size();
        if (made.key == nullptr || EVP_PKEY_get_raw_public_key(made.key, made.public_key.data(), &length) != 1) {
            std::abort();
        }
        return made;
    }();
    return s;
}

std::string sign(std::string_view message) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, signer().key) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
        std::abort();
    }
    return signature;
}

// What the launcher must accept from a correctly signed manifest: ASCII JSON whose "cliente" is an
// object.
bool acceptable_manifest(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    }
    try {
        const veyra::json::Value manifest = veyra::json::parse(text);
        const veyra::json::Value* cliente = manifest.find("cliente");
        return cliente != nullptr && cliente->is_object();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool wrapped = (data[0] & 1U) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    veyra::trust::EnvelopeSource source;
    source.url = "http://127.0.0.1:9/assinatura.json";
    source.public_key = signer().public_key;
    source.log = [](std::string_view, const std::exception*, std::string_view) {};
    source.report = [](std::string_view) {};

    const std::string body = wrapped ? veyra::trust::envelope_text(rest, sign(rest)) : std::string(rest);
    const std::optional<veyra::json::Value> manifest = veyra::trust::manifest_from_envelope(body, source);
    if (manifest) {
        const veyra::json::Value* cliente = manifest->find("cliente");
        if (cliente == nullptr || !cliente->is_object()) std::abort();
    }
    // A correctly signed, readable manifest must never be turned away, nor anything else let in.
    if (wrapped && manifest.has_value() != acceptable_manifest(rest)) std::abort();
    return 0;
}
