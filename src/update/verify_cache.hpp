// The verification cache, ".veyra2_cache.json" in the client folder: for each relative path the
// size, modification time (nanoseconds) and CRC text the file had when it was last checked or
// downloaded. A file whose size and time still match, and whose wanted CRC equals the entry's, is
// trusted without being read.
//
// Threads: the update worker loads and saves; pool threads change entries under the worker's lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace veyra::update {

inline constexpr std::string_view CACHE_NAME = ".veyra2_cache.json";
// A cache larger than this is not ours; it is read as empty.
inline constexpr std::uintmax_t MAX_CACHE_BYTES = 256U << 20U;

struct CacheEntry {
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::string crc;
};

using VerifyCache = std::unordered_map<std::string, CacheEntry>;

std::filesystem::path _cache_file(const std::filesystem::path& root);

// Empty when the file is missing, unreadable, too large, not JSON in UTF-8 or not an object.
// Entries that are not [size, time, CRC text] with whole numbers are left out.
// When `text_read` is given it receives the file's text (empty when nothing usable was read).
VerifyCache _load_cache(const std::filesystem::path& root, std::string* text_read = nullptr);

// One line of JSON, keys in sorted order so that equal caches give equal files.
std::string cache_text(const VerifyCache& cache);

// Writes "<cache>.tmp" and moves it over the cache in one step. Failures are ignored: a cache
// that cannot be written only costs reading the files again next time.
void _save_cache(const std::filesystem::path& root, const VerifyCache& cache);
// The same, but leaves the file alone when it already holds exactly this text: an unchanged
// client then costs no write at all.
void _save_cache(const std::filesystem::path& root, const VerifyCache& cache, std::string_view text_on_disk);

}  // namespace veyra::update
