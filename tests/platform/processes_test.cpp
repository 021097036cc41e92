/*
 * Checks how the platform layer copies and edits an environment, starts detached programs and
 * opens a web address. The tests that start a child put a small shell script in a temporary folder
 * and learn what happened from a file the script leaves behind. Such a script writes to a ".part"
 * name and renames it at the end, while the test waits for the final name. Variables, signal
 * settings and PATH are changed in the test's own process, so each must be in place before the
 * call that starts the child.
 */
#include "platform/platform.hpp"
#include "support/environment_scope.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_for_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace veyra::platform {
namespace {

using veyra::testing::EnvironmentScope;
using veyra::testing::TempDir;
using veyra::testing::wait_for_file;

TEST(CurrentEnvironment, CopiesTheProcessEnvironmentInOrder) {
    EnvironmentScope env;
    env.set("VEYRA2_TEST_VALUE", "a=b c");
    Environment copy = current_environment();

    // The value itself holds an "=", so the entry is found under this name only if the split falls
    // at the first one. Split at the last "=", the name would read "VEYRA2_TEST_VALUE=a".
    auto found = std::find_if(copy.begin(), copy.end(),
                              [](const auto& entry) { return entry.first == "VEYRA2_TEST_VALUE"; });
    ASSERT_NE(found, copy.end());
    EXPECT_EQ(found->second, "a=b c");

    // environ carries no length; it ends with a null pointer, so its entries are counted by
    // walking to it.
    std::size_t count = 0;
    for (char** entry = environ; *entry != nullptr; ++entry) ++count;
    ASSERT_EQ(copy.size(), count);
    // Joining the parts gives back the raw entry wherever the split fell. This loop therefore
    // checks order and completeness, and leaves the split to the lookup above.
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(copy[i].first + "=" + copy[i].second, environ[i]);
    }
}

TEST(WithVariable, ReplacesByExactNameOrAppends) {
    struct Case {
        const char* what;
        Environment input;
        Environment expected;
    };
    // PATH is set to "new" in every row, so the rows differ only in what stood there before. In
    // the last one the first PATH takes the value in its own position and the later PATH is
    // dropped.
    const Case cases[] = {
        {"replaces in place", {{"A", "1"}, {"PATH", "/bin"}, {"B", "2"}}, {{"A", "1"}, {"PATH", "new"}, {"B", "2"}}},
        {"names differ by case", {{"path", "/bin"}}, {{"path", "/bin"}, {"PATH", "new"}}},
        {"prefix is not a match", {{"PATHS", "x"}, {"PAT", "y"}}, {{"PATHS", "x"}, {"PAT", "y"}, {"PATH", "new"}}},
        {"empty environment", {}, {{"PATH", "new"}}},
        {"duplicates collapse to the first", {{"PATH", "a"}, {"X", "1"}, {"PATH", "b"}}, {{"PATH", "new"}, {"X", "1"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(with_variable(c.input, "PATH", "new"), c.expected) << c.what;
    }
}

// A child that records its working folder, two variables, whether it leads its own session, which
// classic signals (1-31) it blocks and ignores, and its arguments; then it publishes the record in
// one rename so the test never reads half of it. Signals 32 and 33 are left out: the C library
// keeps those two for itself and its spawn leaves them ignored in the child.
constexpr const char* recorder_script = R"sh(#!/bin/sh
out="$RECORD_TO"
{
  pwd -P
  printf '%s\n' "${PROBE-unset}"
  printf '%s\n' "${VEYRA2_PARENT_ONLY-unset}"
  [ "$(cut -d' ' -f6 /proc/$$/stat)" = "$$" ] && echo "session leader" || echo "in our session"
  for field in SigBlk SigIgn; do
    mask=$(awk -v f="$field:" '$1 == f { print $2 }' /proc/$$/status)
    echo "$field $(( 0x$mask & 0x7fffffff ))"
  done
  for a in "$@"; do printf '[%s]\n' "$a"; done
} > "$out.part"
mv "$out.part" "$out"
)sh";

class SpawnDetached : public ::testing::Test {
protected:
    // Sets the mode with chmod, which the umask does not cut down, so the file has exactly the
    // mode asked for.
    std::filesystem::path make_script(const std::string& name, const std::string& body, mode_t mode) {
        auto path = dir_.write(name, body);
        chmod(path.c_str(), mode);
        return path;
    }

    TempDir dir_;
};

TEST_F(SpawnDetached, RunsInTheGivenFolderWithOnlyTheGivenEnvironmentAndArguments) {
    EnvironmentScope parent;
    // Set in this process but absent from request.environment: the record must say "unset" for it,
    // or the child inherited our variables besides those it was given.
    parent.set("VEYRA2_PARENT_ONLY", "leaked");
    auto script = make_script("record.sh", recorder_script, 0755);
    auto work = dir_.path() / "work dir";
    std::filesystem::create_directory(work);
    auto record = dir_.path() / "record.txt";

    SpawnRequest request;
    request.program = script;
    // A shell reading these again would split the first at its space, strip the quotes, expand
    // $HOME and * and lose the empty one. The record puts brackets round each argument, so the
    // empty one still shows as "[]".
    request.arguments = {"two words", "it's \"quoted\"", "$HOME", "*", ""};
    request.working_dir = work;
    request.environment = {{"PATH", "/usr/bin:/bin"}, {"RECORD_TO", record.string()}, {"PROBE", "value with = sign"}};

    // What we block or ignore ourselves must not reach the child.
    sigset_t blocked;
    // Blocked signals and ignored signals both survive exec, so a plain fork and exec would pass
    // them on. One of each kind is set here, to give both the SigBlk and the SigIgn line of the
    // record something to catch.
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigset_t old_mask;
    pthread_sigmask(SIG_BLOCK, &blocked, &old_mask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_action {};
    sigaction(SIGUSR2, &ignore, &old_action);
    SpawnResult result = spawn_detached(request);
    // Both settings are undone before the first assertion: a failing ASSERT returns at once and
    // would leave them in force for later tests.
    sigaction(SIGUSR2, &old_action, nullptr);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ASSERT_TRUE(result.started) << result.error;
    EXPECT_TRUE(result.error.empty());

    auto content = wait_for_file(record);
    ASSERT_TRUE(content.has_value()) << "the child never wrote its record";
    // pwd -P prints the folder with symbolic links resolved, so the expected path is made
    // canonical too.
    std::string expected = std::filesystem::canonical(work).string() + "\n" + "value with = sign\n" +
                           "unset\n" + "session leader\n" + "SigBlk 0\n" + "SigIgn 0\n" +
                           "[two words]\n[it's \"quoted\"]\n[$HOME]\n[*]\n[]\n";
    EXPECT_EQ(*content, expected);
}

TEST_F(SpawnDetached, ReportsProgramsThatCannotStart) {
    // A file without any execute bit is refused even to root, so this case holds for every user.
    auto not_executable = make_script("plain.sh", "#!/bin/sh\nexit 0\n", 0644);
    struct Case {
        const char* what;
        std::filesystem::path program;
        std::filesystem::path working_dir;
    };
    // Each row has one thing wrong: /bin/true, for instance, is paired with a folder that does not
    // exist.
    const Case cases[] = {
        {"not executable", not_executable, dir_.path()},
        {"missing program", dir_.path() / "no-such-program", dir_.path()},
        {"missing working folder", "/bin/true", dir_.path() / "no-such-folder"},
    };
    for (const Case& c : cases) {
        SpawnRequest request;
        request.program = c.program;
        request.working_dir = c.working_dir;
        SpawnResult result = spawn_detached(request);
        EXPECT_FALSE(result.started) << c.what;
        EXPECT_FALSE(result.error.empty()) << c.what;
    }
}

// A child that publishes its process id in the file named by its first argument, then ends.
constexpr const char* pid_script = "#!/bin/sh\necho $$ > \"$1.part\"\nmv \"$1.part\" \"$1\"\n";

// Looks at /proc every 10 ms and returns false if the entry outlasts 20 seconds. The steady clock
// keeps a change of the system time from stretching or cutting the wait.
bool process_gone(int pid) {
    // A child nobody waits for stays in the process table as a zombie; only reaping removes it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::filesystem::exists("/proc/" + std::to_string(pid))) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST_F(SpawnDetached, EndedChildrenAreReapedNotLeftAsZombies) {
    auto script = make_script("pid.sh", pid_script, 0755);
    auto pid_file = dir_.path() / "pid.txt";
    SpawnRequest request;
    request.program = script;
    request.arguments = {pid_file.string()};
    request.working_dir = dir_.path();
    request.environment = {{"PATH", "/usr/bin:/bin"}};
    ASSERT_TRUE(spawn_detached(request).started);

    // The script writes its pid before it ends, so it may still be running when process_gone
    // starts to watch it.
    auto pid_text = wait_for_file(pid_file);
    ASSERT_TRUE(pid_text.has_value());
    EXPECT_TRUE(process_gone(std::stoi(*pid_text))) << "child " << *pid_text << " is still in the process table";
}

// open_in_browser finds xdg-open on PATH, so a stand-in there records what it was given.
TEST(OpenInBrowser, PassesTheAddressAsOneArgumentToXdgOpen) {
    TempDir dir;
    auto record = dir.path() / "opened.txt";
    // Prints the argument count before the first argument, so an address split at its space would
    // not show 1. mv is called by its full path because PATH is about to hold this one folder.
    auto fake = dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > \"" + record.string() +
                                              ".part\"\n/bin/mv \"" + record.string() + ".part\" \"" +
                                              record.string() + "\"\n");
    chmod(fake.c_str(), 0755);
    EnvironmentScope env;
    env.set("PATH", (dir.path() / "bin").string());

    // Holds a space, a semicolon, both kinds of quote and $(id), which a shell would act on; the
    // address must come back byte for byte.
    const std::string address = "https://example.test/a b?q=1&r='x';$(id)\"end";
    ASSERT_TRUE(open_in_browser(address));
    auto content = wait_for_file(record);
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(*content, "1|" + address + "\n");
}

TEST(OpenInBrowser, FailsWhenXdgOpenIsNotInstalled) {
    TempDir dir;
    EnvironmentScope env;
    // The folder is empty, so the search finds nothing even on a machine that has xdg-open.
    env.set("PATH", dir.path().string());
    EXPECT_FALSE(open_in_browser("https://example.test/"));
}

}  // namespace
}  // namespace veyra::platform
