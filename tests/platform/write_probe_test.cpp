#include "platform/platform.hpp"
#include "support/environment_scope.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace veyra::platform {
namespace {

using veyra::testing::EnvironmentScope;
using veyra::testing::TempDir;

bool empty_folder(const std::filesystem::path& folder) {
    return std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
}

TEST(FolderAcceptsWrites, TellsAFolderThatTakesFilesFromOnesThatDoNot) {
    TempDir dir;
    EXPECT_TRUE(folder_accepts_writes(dir.path()));
    EXPECT_TRUE(empty_folder(dir.path())) << "the probe leaves nothing behind";
    EXPECT_TRUE(folder_accepts_writes(dir.path())) << "twice in a row";

    EXPECT_FALSE(folder_accepts_writes(dir.path() / "missing"));
    dir.write("a file", "x");
    EXPECT_FALSE(folder_accepts_writes(dir.path() / "a file"));

    // /proc refuses new files to root as well: a folder no permission bit decides.
    if (std::filesystem::is_directory("/proc/self")) {
        EXPECT_FALSE(folder_accepts_writes("/proc/self"));
    }
}

// The bits of a folder decide only for users they bind: root writes through 0555, and a probe that
// read the bits instead of trying would tell root it cannot.
TEST(FolderAcceptsWrites, AsksTheSystemRatherThanReadingPermissionBits) {
    TempDir dir;
    const std::filesystem::path locked = dir.path() / "locked";
    std::filesystem::create_directories(locked);
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    EXPECT_EQ(folder_accepts_writes(locked), geteuid() == 0);
    EXPECT_TRUE(empty_folder(locked));
    chmod(locked.c_str(), 0755);
}

TEST(UserStateDir, FollowsTheBaseDirectoryRules) {
    EnvironmentScope env;
    env.set("HOME", "/home/player");
    env.set("XDG_STATE_HOME", "/var/state/player");
    EXPECT_EQ(user_state_dir(), std::filesystem::path("/var/state/player"));
    env.set("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(user_state_dir(), std::filesystem::path("/home/player/.local/state"));
    env.unset("XDG_STATE_HOME");
    EXPECT_EQ(user_state_dir(), std::filesystem::path("/home/player/.local/state"));
    env.unset("HOME");
    EXPECT_EQ(user_state_dir(), std::nullopt);
}

}  // namespace
}  // namespace veyra::platform
