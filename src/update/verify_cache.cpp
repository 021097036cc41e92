/*
 * Turns the verification cache into JSON text and back. Loading skips entries it cannot read and
 * can hand back the text it parsed; saving builds the text again and compares it with that one, so
 * the file is replaced only when the content differs. This works because cache_text gives the same
 * text for equal caches whatever order the map holds them in. Errors while saving stop here and do
 * not reach the caller.
 */
#include "update/verify_cache.hpp"

#include <simdjson.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/json_text.hpp"
#include "platform/platform.hpp"

namespace veyra::update {

namespace {

bool read_entry(simdjson::dom::element value, CacheEntry& entry) {
    simdjson::dom::array items;
    // Items after the third are ignored, so a longer array is still accepted.
    if (value.get_array().get(items) != simdjson::SUCCESS || items.size() < 3) return false;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    std::string_view crc;
    // get_uint64 refuses negative and fractional numbers, so such a size drops the entry; the time
    // is read as signed and may be negative.
    if (items.at(0).get_uint64().get(size) != simdjson::SUCCESS) return false;
    if (items.at(1).get_int64().get(mtime) != simdjson::SUCCESS) return false;
    if (items.at(2).get_string().get(crc) != simdjson::SUCCESS) return false;
    entry = CacheEntry{size, mtime, std::string(crc)};
    return true;
}

}  // namespace

std::filesystem::path _cache_file(const std::filesystem::path& root) { return root / CACHE_NAME; }

VerifyCache _load_cache(const std::filesystem::path& root, std::string* text_read) {
    VerifyCache cache;
    std::optional<std::string> read = platform::read_small_file(_cache_file(root), MAX_CACHE_BYTES);
    // Cleared before the first early return, so that a failed load cannot leave the caller with
    // text from an earlier one.
    if (text_read != nullptr) text_read->clear();
    if (!read) return cache;
    std::string& text = *read;
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    // simdjson reads past the end of its input and needs padding there; the padded copy also
    // leaves `text` intact to be handed out below.
    if (parser.parse(simdjson::padded_string(text)).get(document) != simdjson::SUCCESS) return cache;
    simdjson::dom::object object;
    if (document.get_object().get(object) != simdjson::SUCCESS) return cache;
    cache.reserve(object.size());
    for (const auto member : object) {
        CacheEntry entry;
        // A repeated key keeps its last value, as in every other JSON the launcher reads.
        if (read_entry(member.value, entry)) cache[std::string(member.key)] = std::move(entry);
    }
    if (text_read != nullptr) *text_read = std::move(text);
    return cache;
}

std::string cache_text(const VerifyCache& cache) {
    std::vector<const VerifyCache::value_type*> entries;
    entries.reserve(cache.size());
    for (const auto& entry : cache) entries.push_back(&entry);
    // An unordered_map has no fixed order, so without the sort the comparison in _save_cache could
    // differ for an unchanged cache.
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    std::string out;
    out.reserve(entries.size() * 80 + 2);
    out += '{';
    bool first = true;
    for (const auto* entry : entries) {
        if (!first) out += ", ";
        first = false;
        json::append_string(out, entry->first);
        out += ": [";
        out += std::to_string(entry->second.size);
        out += ", ";
        out += std::to_string(entry->second.mtime_ns);
        out += ", ";
        json::append_string(out, entry->second.crc);
        out += ']';
    }
    out += '}';
    return out;
}

namespace {

void write_cache_text(const std::filesystem::path& root, const std::string& text) {
    try {
        platform::replace_file_contents(_cache_file(root), text);
    } catch (...) {
        // Silent on purpose: see the header.
    }
}

}  // namespace

void _save_cache(const std::filesystem::path& root, const VerifyCache& cache) {
    try {
        write_cache_text(root, cache_text(cache));
    } catch (...) {
    }
}

void _save_cache(const std::filesystem::path& root, const VerifyCache& cache, std::string_view text_on_disk) {
    try {
        const std::string text = cache_text(cache);
        // Even an empty cache gives "{}", so an empty `text_on_disk`, as after a failed load,
        // always leads to a write.
        if (text != text_on_disk) write_cache_text(root, text);
    } catch (...) {
    }
}

}  // namespace veyra::update
