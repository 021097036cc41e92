// The verification cache as the update worker loads it from the client folder, and the property
// the worker relies on when it saves: what was loaded, written out and loaded again, is the same.
//
// Threads: libFuzzer's one thread.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_temp_dir.hpp"
#include "update/verify_cache.hpp"

namespace {

void write_file(const std::filesystem::path& path, const char* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    if (!out) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace update = veyra::update;
    const std::filesystem::path& root = veyra::fuzz::temp_dir();
    const std::filesystem::path file = update::_cache_file(root);
    write_file(file, reinterpret_cast<const char*>(data), size);

    std::string text;
    const update::VerifyCache loaded = update::_load_cache(root, &text);
    if (text.size() > size) std::abort();

    const std::string written = update::cache_text(loaded);
    write_file(file, written.data(), written.size());
    const update::VerifyCache again = update::_load_cache(root);
    if (again.size() != loaded.size()) std::abort();
    for (const auto& [rel, entry] : loaded) {
        const auto found = again.find(rel);
        if (found == again.end() || found->second.size != entry.size || found->second.mtime_ns != entry.mtime_ns ||
            found->second.crc != entry.crc) {
            std::abort();
        }
    }
    return 0;
}
