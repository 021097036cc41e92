/*
 * Keeps one number on disk between starts, tied to the public key it was accepted under. Loading
 * goes from examining the file to a bounded read, JSON parsing and checks on both members, and
 * only then compares keys. The exception type steers the caller in envelope.cpp:
 * KeptSerieUnreadable forbids overwriting the file, while UnreadableEnvelope lets a good value
 * replace it.
 */
#include "trust/kept_serie.hpp"

#include <cmath>
#include <string>
#include <system_error>

#include "base/json_text.hpp"
#include "platform/platform.hpp"
#include "trust/envelope.hpp"
#include "trust/release_order.hpp"

namespace veyra::trust {

namespace {

// High nibble first, so byte 0x3f becomes "3f"; load_kept_serie has to turn this text back into
// the same key.
std::string hex_of(const PublicKey& key) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(key.size() * 2);
    for (const std::uint8_t byte : key) {
        text += digits[byte >> 4U];
        text += digits[byte & 15U];
    }
    return text;
}

}  // namespace

std::filesystem::path kept_serie_file(const std::filesystem::path& client_root) {
    return client_root / std::filesystem::path(std::string(SERIE_FILE_NAME));
}

std::optional<std::uint64_t> load_kept_serie(const std::filesystem::path& file, const PublicKey& key) {
    const std::optional<platform::FileStatus> found = platform::file_status(file);
    if (!found) {
        // Absent is no serie; anything else that cannot be examined must not pass for absent.
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::status(file, ec);
        // The type decides, not ec, since a missing file may set ec as well.
        if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
        throw KeptSerieUnreadable("cannot examine the kept serie" + (ec ? ": " + ec.message() : std::string()));
    }
    if (found->size > MAX_SERIE_FILE_BYTES) throw UnreadableEnvelope("the kept serie is not a small file");
    const std::optional<std::string> read = platform::read_small_file(file, MAX_SERIE_FILE_BYTES);
    if (!read) throw KeptSerieUnreadable("cannot read the kept serie");
    const std::string& text = *read;

    json::Value kept;
    try {
        kept = json::parse(text);
    } catch (const std::exception& failure) {
        throw UnreadableEnvelope(std::string("the kept serie is not JSON: ") + failure.what());
    }
    const json::Value* chave = kept.find("chave");
    const std::string* chave_text = chave != nullptr ? chave->if_string() : nullptr;
    const std::optional<PublicKey> kept_for = chave_text != nullptr ? public_key_from_hex(*chave_text) : std::nullopt;
    const json::Value* serie = kept.find("serie");
    const double* number = serie != nullptr ? serie->if_number() : nullptr;
    // Written as !(x >= 0) so that NaN fails too. The range check must precede the cast below,
    // which is undefined for doubles that do not fit; 7.5 fails because its floor is 7.
    if (!kept_for || number == nullptr || !(*number >= 0) || *number > static_cast<double>(MAX_SERIE) ||
        std::floor(*number) != *number) {
        throw UnreadableEnvelope("the kept serie is not {\"chave\": <64 hex>, \"serie\": <whole number>}");
    }
    // Another key's serie counts as none, so the caller may replace it even with a lower number.
    if (*kept_for != key) return std::nullopt;
    return static_cast<std::uint64_t>(*number);
}

// The serie must not exceed MAX_SERIE, or the next load rejects the file.
void save_kept_serie(const std::filesystem::path& file, const PublicKey& key, std::uint64_t serie) {
    const std::string text = json::write(json::Value(
        json::Object{{"chave", json::Value(hex_of(key))}, {"serie", json::Value(static_cast<long long>(serie))}}));
    platform::replace_file_contents(file, text);
}

}  // namespace veyra::trust
