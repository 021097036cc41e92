/*
 * Lets a download go on from bytes already on disk. The size test picks which leftovers are used,
 * fold_kept_bytes brings the running digests to where they would stand had those bytes just
 * arrived, and the two header readers find the offset at which the server's body begins. Malformed
 * header text gives nullopt, not a guess. No state is kept between calls.
 */
#include "update/resume.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <charconv>
#include <system_error>

namespace veyra::update {

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from `b` as `a`
    // has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// A whole number made of digits only; nullopt for anything else, an overflow included.
std::optional<std::uint64_t> number(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character that is not a digit without reporting an error, so
    // "12a" is caught only by the end check; overflow is caught by the error code.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

bool worth_continuing(std::uint64_t size, std::uint64_t max_file_bytes) {
    return size >= RESUME_MIN_BYTES && size <= max_file_bytes;
}

bool fold_kept_bytes(platform::PartFile& part, std::uint64_t bytes, std::uint32_t& crc, EVP_MD_CTX* sha, char* buffer,
                     std::size_t buffer_bytes) {
    std::uint64_t offset = 0;
    try {
        while (offset < bytes) {
            // The last read is cut to what is left, so bytes past the kept prefix never enter the
            // digests. `buffer_bytes` must be above zero, or the offset would not advance.
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes - offset, buffer_bytes));
            if (part.read_at(offset, buffer, want) != want) return false;
            crc = libdeflate_crc32(crc, buffer, want);
            if (EVP_DigestUpdate(sha, buffer, want) != 1) return false;
            offset += want;
        }
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

std::optional<std::string_view> header_value(std::string_view line, std::string_view name) {
    const std::size_t colon = line.find(':');
    // A line without a colon, such as the status line, is no header. The name is not trimmed, so a
    // space before the colon prevents a match.
    if (colon == std::string_view::npos || !same_name(line.substr(0, colon), name)) return std::nullopt;
    // The result is a view into `line` and is valid only as long as that text.
    return trimmed(line.substr(colon + 1));
}

std::optional<std::uint64_t> content_range_start(std::string_view value) {
    value = trimmed(value);
    constexpr std::string_view unit = "bytes ";
    if (value.size() < unit.size() || !same_name(value.substr(0, unit.size()), unit)) return std::nullopt;
    value.remove_prefix(unit.size());
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
    const std::optional<std::uint64_t> first = number(value.substr(0, dash));
    // For "100-199/200" the dash is at 3 and the slash at 7, so three characters from position 4
    // give "199".
    const std::optional<std::uint64_t> last = number(value.substr(dash + 1, slash - dash - 1));
    const std::string_view total_text = value.substr(slash + 1);
    if (!first || !last || *last < *first) return std::nullopt;
    if (total_text != "*") {
        const std::optional<std::uint64_t> total = number(total_text);
        // The last byte is inclusive, so it must stay below the total: 199 of 200 passes, 200 of
        // 200 does not.
        if (!total || *last >= *total) return std::nullopt;
    }
    return first;
}

}  // namespace veyra::update
