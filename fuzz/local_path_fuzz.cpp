// Where a manifest path lands in the client folder: any answer lies strictly inside the root,
// lexically normal, or the path is refused with a throw.
//
// Threads: libFuzzer's one thread.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "update/local_path.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view rel(reinterpret_cast<const char*>(data), size);
    for (const std::filesystem::path root : {"/srv/client", "relative/client"}) {
        std::filesystem::path local;
        try {
            local = veyra::update::rel_to_local(root, rel);
        } catch (const std::exception&) {
            continue;
        }
        if (local != local.lexically_normal()) std::abort();
        const std::filesystem::path inside = local.lexically_relative(root);
        if (inside.empty() || inside == "." || *inside.begin() == "..") std::abort();
        if (inside.is_absolute() || inside.has_root_name()) std::abort();
        auto r = root.begin();
        auto l = local.begin();
        for (; r != root.end(); ++r, ++l) {
            if (l == local.end() || *l != *r) std::abort();
        }
    }
    return 0;
}
