// The update service's reply as the update worker reads it: JSON text, the refusal test, the base
// address, the file list and where each listed file would live in the client folder.
//
// Threads: libFuzzer's one thread.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/json_text.hpp"
#include "update/local_path.hpp"
#include "update/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace json = veyra::json;
    namespace update = veyra::update;
    json::Value reply;
    try {
        reply = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    if (!reply.is_object() || update::is_set(reply.find("error"))) return 0;
    const std::string base = update::base_url_of(reply, "");
    if (const json::Value* url = reply.find("url"); url == nullptr || url->if_string() == nullptr) {
        if (!base.empty()) std::abort();
    }

    const json::Value* listed = reply.find("files");
    const std::size_t members =
        listed != nullptr && listed->if_object() != nullptr ? listed->if_object()->size() : std::size_t{0};
    update::FileList files;
    const bool filled = update::files_of(reply, files);
    if (files.size() > members || (!filled && !files.empty())) std::abort();

    const std::filesystem::path root = "/client/root";
    for (const auto& [rel, crc] : files) {
        (void)crc;
        try {
            const std::filesystem::path local = update::rel_to_local(root, rel);
            if (local.lexically_relative(root).empty()) std::abort();
        } catch (const std::exception&) {
            // Refused paths are downloaded and fail there.
        }
    }
    return 0;
}
