// A private temporary folder for one fuzz target, made on first use, reused by every input and
// removed when the process exits normally.
//
// Threads: libFuzzer's one thread.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace veyra::fuzz {

struct OwnedTempDir {
    std::filesystem::path path;
    ~OwnedTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

inline const std::filesystem::path& temp_dir(const char* name) {
    static const OwnedTempDir made{[name] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string("veyra2-fuzz-") + name + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }()};
    return made.path;
}

}  // namespace veyra::fuzz
