// Picking a download up where an earlier one stopped: which ".part" is worth continuing, its
// bytes folded into the running digests from disk, and the server's answer to the range asked.
//
// Threads: any; each call touches only what it is given.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.hpp"

namespace veyra::update {

// A ".part" shorter than this is fetched again whole: the range request and the read-back would
// save less than they cost, and a small leftover is as likely a cut-off error body as a prefix.
inline constexpr std::uint64_t RESUME_MIN_BYTES = 1U << 20U;

// Whether a ".part" of `size` bytes is continued: at least RESUME_MIN_BYTES, and no longer than a
// file may be.
bool worth_continuing(std::uint64_t size, std::uint64_t max_file_bytes);

// Reads the first `bytes` of `part` through `buffer` and folds them into `crc` and `sha`. False
// when the file cannot be read that far; `crc` and `sha` are then partly folded and must be
// started afresh.
bool fold_kept_bytes(platform::PartFile& part, std::uint64_t bytes, std::uint32_t& crc, EVP_MD_CTX* sha,
                     char* buffer, std::size_t buffer_bytes);

// The value of a raw header line ("Name: value\r\n") when its name is `name` (any case).
std::optional<std::string_view> header_value(std::string_view line, std::string_view name);

// The first byte a Content-Range value ("bytes 100-199/200", total "*" allowed) says the body
// starts at; nullopt for anything else, "bytes */200" included.
std::optional<std::uint64_t> content_range_start(std::string_view value);

}  // namespace veyra::update
