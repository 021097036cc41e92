// The launcher package: its download, streamed to disk, and its SHA-256.
//
// Threads: the update worker.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "net/http.hpp"

namespace veyra::selfupdate {

// Pieces in which the package is written and read: it is never held in memory whole.
inline constexpr std::size_t PACKAGE_CHUNK_BYTES = 1U << 20U;
// A launcher package is tens of megabytes; a server that sends more is not sending one.
inline constexpr std::size_t MAX_PACKAGE_BYTES = 512U << 20U;

// Lowercase hexadecimal SHA-256 of the file. Throws update::IOError when it cannot be read.
std::string sha256_of(const std::filesystem::path& path);

// GETs `url` like the request helpers (an error status is a failure) and writes the body to
// `file` in pieces of PACKAGE_CHUNK_BYTES as it arrives, refusing a body beyond `max_bytes`.
// Throws on any failure; the file may then hold part of the body.
void download_package(std::string_view url, const std::filesystem::path& file, const net::RequestOptions& options,
                      std::size_t max_bytes = MAX_PACKAGE_BYTES);

}  // namespace veyra::selfupdate
