#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace {

// Without any window system the launcher has nothing to show: it ends with an error code, and
// neither crashes nor hangs.
TEST(NoDisplay, TheLauncherEndsCleanly) {
    veyra::testing::TempDir root;
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 MERIDAX_CLIENT_ROOT='" +
                                root.path().string() + "' timeout 20 '" + VEYRA2_LAUNCHER_BINARY + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
