// A folder whose entries cannot be added, removed or renamed while its files can still be written:
// what a ".part" meets when another program holds it without delete sharing, or when the folder is
// read-only and the file is not. Made with the folder's mode, and, for root (whom modes do not
// stop), with the file system's immutable flag. Linux only.
//
// Threads: the test's.
#pragma once

#include <filesystem>

namespace veyra::testing {

class FrozenFolder {
public:
    explicit FrozenFolder(std::filesystem::path folder);
    // Gives the folder back its mode and flags.
    ~FrozenFolder();
    FrozenFolder(const FrozenFolder&) = delete;
    FrozenFolder& operator=(const FrozenFolder&) = delete;

    // Whether removal is really refused here (a file system without the flag, say, takes it).
    [[nodiscard]] bool refuses_removal() const { return refuses_; }

private:
    std::filesystem::path folder_;
    std::filesystem::perms perms_{};
    int flags_ = -1;  // the flags before, -1 when they were left alone
    bool refuses_ = false;
};

}  // namespace veyra::testing
