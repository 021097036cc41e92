/*
 * Builds the request body for the update service and reads the base address and file list out of
 * its reply, treating a member of the wrong type as absent instead of failing.
 */
#include "update/manifest.hpp"

#include <algorithm>

namespace veyra::update {

json::Value manifest_request() {
    return json::Value(json::Object{
        {"version", "launcher"},
        {"build", "1"},
        {"os", "windows"},
        {"platform", 1},
        {"args", json::Object{}},
    });
}

bool is_set(const json::Value* value) { return value != nullptr && json::truthy(*value); }

std::string base_url_of(const json::Value& reply, const std::string& fallback) {
    const json::Value* url = reply.find("url");
    if (!is_set(url)) return fallback;
    if (const std::string* text = url->if_string()) return *text;
    return fallback;
}

bool files_of(json::Value& reply, FileList& files) {
    json::Object* document = reply.if_object();
    if (document == nullptr) return false;
    // Parsing leaves one member per key.
    const auto found = std::find_if(document->rbegin(), document->rend(),
                                    [](const json::Member& m) { return m.key == "files"; });
    if (found == document->rend() || !is_set(&found->value)) return false;
    json::Object* members = found->value.if_object();
    if (members == nullptr) return false;
    // Cleared only once every check has passed, so a refused reply leaves the caller's list
    // untouched: download_passes depends on this to retry with the earlier list when a fresh
    // manifest is unusable.
    files.clear();
    files.reserve(members->size());
    for (json::Member& member : *members) {
        const std::string* crc = member.value.if_string();
        files.emplace_back(std::move(member.key), crc != nullptr ? *crc : std::string());
    }
    return true;
}

}  // namespace veyra::update
