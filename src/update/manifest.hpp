// The update manifest: the request the launcher posts to the update service and what it reads
// from the reply.
//
// Threads: the update worker.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/json_value.hpp"

namespace veyra::update {

// (relative path, wanted CRC text), in the reply's order.
using FileList = std::vector<std::pair<std::string, std::string>>;

// {"version": "launcher", "build": "1", "os": "windows", "platform": 1, "args": {}}
json::Value manifest_request();

// Present and none of null, false, 0, "", [] or {}.
bool is_set(const json::Value* value);

// The reply's "url" when it is set text; `fallback` otherwise.
std::string base_url_of(const json::Value& reply, const std::string& fallback);

// Fills `files` from the reply's "files" when it is set and an object, and answers whether it
// did; a "files" of another type counts as absent. A CRC that is not text is read as "": no CRC
// to check, the signature still decides. The texts are moved out of `reply`.
bool files_of(json::Value& reply, FileList& files);

}  // namespace veyra::update
