// The launcher package unpacked into a temporary folder: whatever the archive holds, nothing may be
// written outside the target folder, and no symbolic link may be left inside it.
//
// Threads: libFuzzer's one thread.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "fuzz_temp_dir.hpp"
#include "selfupdate/unpack.hpp"

namespace {

namespace fs = std::filesystem;

// Everything under `folder`, links not followed.
bool holds_only(const fs::path& folder, const fs::path& allowed_a, const fs::path& allowed_b) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path() != allowed_a && entry.path() != allowed_b) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& parent = veyra::fuzz::temp_dir();
    const fs::path archive = parent / "package.zip";
    const fs::path target = parent / "work" / "unpacked";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) std::abort();
    }
    // Small limits keep a run quick; the limits' own checks are part of what is reached.
    const veyra::selfupdate::UnpackLimits limits{.max_total_bytes = 8U << 20U, .max_members = 500};
    try {
        veyra::selfupdate::unpack_zip(archive, target, limits);
    } catch (const std::exception&) {
        // Refused or failed part way: what was written is still checked below.
    }

    if (!holds_only(parent, archive, parent / "work")) std::abort();
    if (fs::exists(parent / "work") && !holds_only(parent / "work", target, target)) std::abort();
    std::error_code error;
    if (fs::exists(target)) {
        for (auto it = fs::recursive_directory_iterator(target, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error)) {
            if (it->is_symlink()) std::abort();
        }
    }
    if (error) std::abort();
    fs::remove_all(parent / "work", error);
    fs::remove(archive, error);
    if (error) std::abort();
    return 0;
}
