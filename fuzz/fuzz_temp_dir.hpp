// A private temporary folder for a fuzz target, made on first use, reused by every input and
// removed when the process exits normally.
//
// Threads: libFuzzer's one thread.
#pragma once

#include <filesystem>

#include "support/temp_dir.hpp"

namespace veyra::fuzz {

inline const std::filesystem::path& temp_dir() {
    static const testing::TempDir made;
    return made.path();
}

}  // namespace veyra::fuzz
