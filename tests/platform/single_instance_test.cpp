/*
 * Checks that a named mutex keeps its name taken until the creator's handle is closed, that a
 * missing display makes window focus unavailable, and that the running binary's path is resolved.
 * The mutex tests open a name, try it again and read the outcome. Handles are closed by hand, so
 * the order of opening and closing is itself what they test.
 */
#include "platform/platform.hpp"
#include "support/environment_scope.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_for_file.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veyra::platform {
namespace {

using veyra::testing::EnvironmentScope;
using veyra::testing::TempDir;
using veyra::testing::wait_for_file;

// Names live for the whole machine, so each test takes one no other process or test can hold.
std::string unique_name() {
    // current_test_info is null outside a running test, so call this from a test body. In process
    // 4321 a name reads "veyra2-test-4321-" followed by the test's name.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("veyra2-test-") + std::to_string(getpid()) + "-" + info->name();
}

// The iterator's own descriptor is counted too, which adds the same one to each call, so compare
// two counts rather than trust one.
std::size_t open_descriptor_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST(NamedMutex, NameExistsWhileAnyHandleIsOpen) {
    const std::string name = unique_name();
    NamedMutexResult first = create_named_mutex(name);
    ASSERT_EQ(first.outcome, MutexOutcome::Created);
    ASSERT_TRUE(first.handle.has_value());

    NamedMutexResult second = create_named_mutex(name);
    EXPECT_EQ(second.outcome, MutexOutcome::AlreadyExists);
    ASSERT_TRUE(second.handle.has_value()) << "callers keep the handle whatever the outcome";
    // A value of its own lets the second handle be closed below while the first stays open.
    EXPECT_NE(second.handle->value, first.handle->value);

    // Closing a handle that does not own the name must not release it.
    close_named_mutex(*second.handle);
    NamedMutexResult third = create_named_mutex(name);
    EXPECT_EQ(third.outcome, MutexOutcome::AlreadyExists);
    if (third.handle) close_named_mutex(*third.handle);

    // Names are compared whole: a longer name that begins with the held one is still free.
    NamedMutexResult other = create_named_mutex(name + "-other");
    EXPECT_EQ(other.outcome, MutexOutcome::Created);
    if (other.handle) close_named_mutex(*other.handle);

    close_named_mutex(*first.handle);
    NamedMutexResult again = create_named_mutex(name);
    EXPECT_EQ(again.outcome, MutexOutcome::Created);
    if (again.handle) close_named_mutex(*again.handle);
}

TEST(NamedMutex, ChildProcessesDoNotKeepTheNameAlive) {
    const std::string name = unique_name();
    NamedMutexResult ours = create_named_mutex(name);
    ASSERT_EQ(ours.outcome, MutexOutcome::Created);

    // The child announces itself only after exec, when any inherited descriptor would already be in
    // it, and then stays alive past the point where we give the name up.
    TempDir dir;
    auto pid_file = dir.path() / "pid.txt";
    // exec puts sleep in the shell's place under the same pid, so the pid written before it is the
    // one the kill at the end must hit.
    auto script = dir.write("linger.sh", "#!/bin/sh\necho $$ > \"$1.part\"\nmv \"$1.part\" \"$1\"\nexec sleep 60\n");
    chmod(script.c_str(), 0755);
    SpawnRequest request;
    request.program = script;
    request.arguments = {pid_file.string()};
    request.working_dir = dir.path();
    request.environment = {{"PATH", "/usr/bin:/bin"}};
    ASSERT_TRUE(spawn_detached(request).started);
    auto pid_text = wait_for_file(pid_file);
    ASSERT_TRUE(pid_text.has_value());
    const pid_t child = std::stoi(*pid_text);

    // The child is still asleep here, so getting Created next shows that it holds nothing that
    // keeps the name.
    close_named_mutex(*ours.handle);
    NamedMutexResult after = create_named_mutex(name);
    EXPECT_EQ(after.outcome, MutexOutcome::Created);
    if (after.handle) close_named_mutex(*after.handle);
    kill(child, SIGKILL);
}

TEST(NamedMutex, NameTooLongFailsWithoutLeakingADescriptor) {
    const std::size_t before = open_descriptor_count();
    NamedMutexResult result = create_named_mutex(std::string(200, 'n'));
    // On failure the caller gets no handle to close, so a descriptor opened along the way has to
    // be closed inside the call.
    EXPECT_EQ(result.outcome, MutexOutcome::Failed);
    EXPECT_FALSE(result.handle.has_value());
    EXPECT_EQ(open_descriptor_count(), before);
}

TEST(NamedMutex, ClosingADefaultHandleLeavesStandardInputOpen) {
    if (fcntl(STDIN_FILENO, F_GETFD) == -1) GTEST_SKIP() << "standard input is not open here";
    // 0 is a valid descriptor number, so a default handle that meant 0 would close standard input.
    close_named_mutex(NamedMutex{});
    EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1);
}

TEST(FocusAppWindow, IsUnavailableWithoutADisplay) {
    EnvironmentScope env;
    env.unset("DISPLAY");
    EXPECT_EQ(focus_app_window("Veyra2.Launcher", "Veyra 2"), FocusOutcome::Unavailable);
}

TEST(ExecutablePath, IsTheResolvedRunningBinary) {
    std::filesystem::path path = executable_path();
    EXPECT_TRUE(path.is_absolute()) << path;
    // is_symlink looks at the path itself, while the two checks after it follow links. Without
    // this line "/proc/self/exe" returned unresolved would pass.
    EXPECT_FALSE(std::filesystem::is_symlink(path)) << path;
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe")) << path;
}

}  // namespace
}  // namespace veyra::platform
