// The highest "serie" the launcher has trusted, kept in the client folder so that an older signed
// release served again is refused on every later start, by the client update and the self-update
// alike. The file names the release key it was kept for: a launcher built with another key starts
// afresh, since envelopes of the old key no longer verify for it anyway.
//
//   <client folder>/.veyra2_serie.json    {"chave": "<public key, 64 hex>", "serie": 7}
//
// Threads: the update worker's (the only caller of carregar_assinatura).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "trust/release_key.hpp"

namespace veyra::trust {

inline constexpr std::string_view SERIE_FILE_NAME = ".veyra2_serie.json";

// Far more than the one line the launcher writes.
inline constexpr std::uintmax_t MAX_SERIE_FILE_BYTES = 4096;

[[nodiscard]] std::filesystem::path kept_serie_file(const std::filesystem::path& client_root);

// The kept file is there but the system would not let it be examined or read. Unlike a file that
// reads but holds something else, it may well hold a higher serie than the one on offer, so it
// must not be written over.
class KeptSerieUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The serie kept for `key`; nullopt when the file is absent or was kept for another key. Throws
// KeptSerieUnreadable when the file is there but cannot be examined or read, and
// UnreadableEnvelope when what it holds is not what save_kept_serie writes.
[[nodiscard]] std::optional<std::uint64_t> load_kept_serie(const std::filesystem::path& file, const PublicKey& key);

// Writes "<file>.tmp" and moves it over `file` in one step, so that a crash leaves the old value
// or the new one. Throws on failure, leaving no ".tmp" behind.
void save_kept_serie(const std::filesystem::path& file, const PublicKey& key, std::uint64_t serie);

}  // namespace veyra::trust
