// The signed release envelope as the launcher reads a fetched body. The first byte's lowest bit
// chooses the form: clear, the rest is the body as it came; set, the rest is a manifest that is
// signed with a fixed test key and wrapped the way the release tool does, so that the manifest
// reading behind the signature check is reached too. Its next bit says whether a serie of 5 is
// kept before the input, so that the order checks meet both a first run and a later one.
//
// Threads: libFuzzer's one thread.
#include <openssl/evp.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/json_text.hpp"
#include "fuzz_temp_dir.hpp"
#include "trust/envelope.hpp"
#include "trust/kept_serie.hpp"
#include "trust/release_order.hpp"
#include "trust/signed_time.hpp"

namespace {

using veyra::trust::PublicKey;

constexpr std::int64_t NOW = 1'765'000'000;
constexpr std::uint64_t KEPT = 5;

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

// Whether `value` is a serie the launcher takes, and which.
std::optional<std::uint64_t> whole_serie(const veyra::json::Value& value) {
    const double* n = value.if_number();
    if (n == nullptr || !std::isfinite(*n) || *n < 0 || *n > 9007199254740991.0 || std::floor(*n) != *n) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(*n);
}

// What the launcher must accept from a correctly signed manifest: ASCII JSON whose "cliente" is an
// object, whose "serie" (when present) is a whole number not below the kept one (and present when
// one is kept), and whose "expira" (when present) is a moment no more than the tolerance past.
bool acceptable_manifest(std::string_view text, std::optional<std::uint64_t> kept) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    }
    try {
        const veyra::json::Value manifest = veyra::json::parse(text);
        const veyra::json::Value* cliente = manifest.find("cliente");
        if (cliente == nullptr || !cliente->is_object()) return false;
        const veyra::json::Value* serie = manifest.find("serie");
        if (serie != nullptr) {
            const std::optional<std::uint64_t> value = whole_serie(*serie);
            if (!value || (kept && *value < *kept)) return false;
        } else if (kept) {
            return false;
        }
        if (const veyra::json::Value* expira = manifest.find("expira")) {
            const std::string* moment_text = expira->if_string();
            if (moment_text == nullptr) return false;
            const std::optional<std::int64_t> moment = veyra::trust::parse_signed_time(*moment_text);
            if (!moment || *moment < NOW - veyra::trust::EXPIRY_TOLERANCE_SECONDS) return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool wrapped = (data[0] & 1U) != 0;
    const bool keeps = (data[0] & 2U) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    veyra::trust::EnvelopeSource source;
    source.url = "http://127.0.0.1:9/assinatura.json";
    source.public_key = signer().public_key;
    source.seconds_now = [] { return NOW; };
    source.serie_file = veyra::trust::kept_serie_file(veyra::fuzz::temp_dir());
    source.log = [](std::string_view, const std::exception*, std::string_view) {};
    source.report = [](std::string_view) {};
    std::error_code ec;
    std::filesystem::remove(source.serie_file, ec);
    const std::optional<std::uint64_t> kept = keeps ? std::optional(KEPT) : std::nullopt;
    if (kept) veyra::trust::save_kept_serie(source.serie_file, signer().public_key, *kept);

    const std::string body = wrapped ? veyra::trust::envelope_text(rest, sign(rest)) : std::string(rest);
    const std::optional<veyra::json::Value> manifest = veyra::trust::manifest_from_envelope(body, source);
    if (manifest) {
        const veyra::json::Value* cliente = manifest->find("cliente");
        if (cliente == nullptr || !cliente->is_object()) std::abort();
    }
    // A correctly signed, readable manifest in order and in time must never be turned away, nor
    // anything else let in.
    if (wrapped && manifest.has_value() != acceptable_manifest(rest, kept)) std::abort();

    // The kept serie moves only up, and only for a manifest that was let in.
    const std::optional<std::uint64_t> after = veyra::trust::load_kept_serie(source.serie_file, signer().public_key);
    const veyra::json::Value* serie = manifest ? manifest->find("serie") : nullptr;
    const std::optional<std::uint64_t> expected = serie != nullptr ? whole_serie(*serie) : kept;
    if (after != expected) std::abort();
    return 0;
}
