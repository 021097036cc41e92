// The signed release envelope: the manifest of SHA-256 texts that the project signed with its
// release key, fetched and checked before anything from the update server is installed.
//
// Threads: the update worker (the self-update check runs there too). Touches no shared state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/json_value.hpp"
#include "base/log_function.hpp"
#include "net/http.hpp"
#include "trust/release_key.hpp"

namespace veyra::trust {

// What an envelope or a verified manifest held that makes it unreadable, other than JSON syntax
// and base64.
class UnreadableEnvelope : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the envelope comes from and where its failures go; `standard()` is the launcher's own.
struct EnvelopeSource {
    std::string url;
    // Nothing when the built-in key cannot be used: then no envelope is trusted.
    std::optional<PublicKey> public_key;
    net::RequestOptions options;
    // Whole seconds since 1970-01-01 UTC: the query that passes caches, and the clock "expira" is
    // held against.
    std::function<std::int64_t()> seconds_now;
    // Where the highest "serie" trusted is kept (trust/kept_serie.hpp); empty: no order is kept or
    // checked, as for the release tool's own checks. `standard()` keeps it in the client folder.
    std::filesystem::path serie_file;
    // Reads `serie_file` (trust/kept_serie.hpp); a test puts a failing read in its place.
    std::function<std::optional<std::uint64_t>(const std::filesystem::path& file, const PublicKey& key)> load_serie;
    LogFunction log;
    std::function<void(std::string_view mensagem)> report;

    static EnvelopeSource standard();
};

// The signed manifest (an object whose "cliente" member is an object), or nothing: trust nothing
// from the server now. Fetches anew at every call; never throws. Without a public key nothing is
// fetched and nothing is trusted.
//
// A manifest whose "expira" lies more than EXPIRY_TOLERANCE_SECONDS behind `seconds_now` is
// refused. With a `serie_file`, so is one whose "serie" is below the kept one, or that has none
// once one was kept; a higher "serie" is kept once everything else has passed. Each refusal is
// logged under its own context and reported, as a signature that does not verify is.
[[nodiscard]] std::optional<json::Value> carregar_assinatura();
[[nodiscard]] std::optional<json::Value> carregar_assinatura(const EnvelopeSource& source);

// The checks carregar_assinatura makes on a fetched envelope `body`: the envelope read, its
// signature verified with `source.public_key`, then the manifest read. Failures go to
// `source.log` and `source.report` as they do for a fetch. Never throws.
[[nodiscard]] std::optional<json::Value> manifest_from_envelope(std::string_view body, const EnvelopeSource& source);

// The envelope's body for `manifest` and its 64-byte signature: the form the release tool writes.
[[nodiscard]] std::string envelope_text(std::string_view manifest, std::string_view signature);

}  // namespace veyra::trust
