// Runs the POSIX swapper as the self-update writes it, in a throw-away launcher folder.
#include "selfupdate/swapper_script.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/wait_for_file.hpp"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace veyra::selfupdate {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::wait_for_file;

// A launcher that, when started, records which version it is and the folder it was started in.
std::string launcher_script(const std::string& version) {
    // The record is written under another name and then renamed, so a waiting test never reads
    // half of it. mv is called by its full path because the PATH of a run may begin with a wrapper
    // that fails on purpose. SWAPTEST_RECORD reaches this script through the swapper's
    // environment. The version goes in unquoted and must be a plain word.
    return "#!/bin/sh\nprintf '%s|%s' " + version +
           " \"$(pwd -P)\" > \"$SWAPTEST_RECORD.part\" && /bin/mv \"$SWAPTEST_RECORD.part\" \"$SWAPTEST_RECORD\"\n";
}

void write_file(const fs::path& path, const std::string& content, bool executable = false) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement. The content is then on file before
    // anyone reads it, and a script is no longer open for writing when it is started, which Linux
    // would refuse for a program.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    if (executable) fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// Replaces the first match only. A missing match fails the test but still returns the text
// unchanged, so a setting renamed in the script is reported instead of silently keeping its long
// waits.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Leaves out an inherited entry before adding its replacement, since with two entries of one name
// it is not defined which one a program sees. The "=" is part of the comparison, so overriding
// PATH does not drop a variable whose name merely begins with PATH.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        bool overridden = false;
        for (const auto& [name, value] : overrides) overridden = overridden || text.starts_with(name + "=");
        if (!overridden) env.push_back(text);
    }
    for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
    return env;
}

// Returns the child's pid, or -1 if it could not be started; the caller must reap it. argv must
// not be empty, and argv[0] must be a path, because posix_spawn does not search PATH. The pointer
// arrays borrow the strings of argv and env, which outlive the call.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool own_group = false) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (own_group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child the leader of a new group whose id is its own pid, so one signal
        // to that group also reaches what the child starts.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, args[0], nullptr, &attributes, args.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    return failed != 0 ? -1 : pid;
}

// A process with the launcher's image name, started elsewhere; ended with whatever it started, and
// reaped, on scope exit.
class Impostor {
public:
    explicit Impostor(const std::vector<std::string>& argv) : pid_(spawn(argv, environment_with({}), true)) {}
    ~Impostor() {
        // The check matters for more than tidiness: with pid_ at -1, the negated value would be 1,
        // and the signal would go to process 1.
        if (pid_ > 0) {
            // The negative pid addresses the whole group, including the sleep that a script
            // impostor has started.
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would signal and reap the same pid a second time.
    Impostor(const Impostor&) = delete;
    Impostor& operator=(const Impostor&) = delete;
    // With WNOHANG, waitpid returns 0 for a child that exists and has not ended yet.
    [[nodiscard]] bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_;
};

// The swapper looks for processes by image name, so two tests running at once must not share one.
// Pid 123456 gives "V2 3456-0.exe" on the first call. Cutting the pid to four digits keeps that at
// 13 characters, within the 15 that Linux holds as a process's short name, which the short-name
// cases need.
std::string unique_exe_name(const std::string& stem) {
    static std::atomic<int> next{0};
    return stem + " " + std::to_string(getpid() % 10000) + "-" + std::to_string(next++) + ".exe";
}

// Holds one throw-away launcher folder and the means to run the swapper on it. A test lays out the
// folder, may add a fault, calls run, and then reads the log, the files and the record left by the
// relaunched launcher.
class SwapperSh : public ::testing::Test {
protected:
    void SetUp() override { lay_out(unique_exe_name("V2")); }

    // APP/{EXE, _internal/, _launcher_update/{apply.sh, new/{EXE, _internal/, other files}}}; the
    // folder's name holds what a shell would expand or split.
    void lay_out(const std::string& exe_name) {
        // Sets the paths first, as everything after them, write_script included, builds on them.
        // Old and new files differ in content, so reading one shows which version is in place.
        // Extra.EXE tests the extension in upper case, and notes.txt is a file that must not be
        // copied out.
        exe = exe_name;
        app = dir.path() / "Jogos d'Veyra $HOME (2)";
        upd = app / "_launcher_update";
        neu = upd / "new";
        record = dir.path() / "relaunched";
        write_file(app / exe, launcher_script("old"), true);
        write_file(app / "_internal" / "libveyra2.so", "old lib");
        write_file(app / "_internal" / "version", "old");
        write_file(app / "Drovane.exe", "old drovane");
        write_file(neu / exe, launcher_script("new"), true);
        write_file(neu / "_internal" / "libveyra2.so", "new lib");
        write_file(neu / "_internal" / "version", "new");
        write_file(neu / "_internal" / "assets" / "deep" / "file", "deep");
        write_file(neu / "Drovane.exe", "new drovane");
        write_file(neu / "Extra.EXE", "extra");
        write_file(neu / "notes.txt", "notes");
        // Shortens the wait to 20 checks with pauses of 0.05 seconds, about one second in all.
        write_script(20, "0.05");
    }

    // Overwrites the script written before, so a test may call it again after lay_out to change
    // the timing. The line feeds in the search text make sure that a whole assignment is replaced.
    // No execute bit is needed because run hands the file to /bin/sh.
    void write_script(int wait_checks, const std::string& pause) {
        std::string text = swapper_script(platform::ScriptKind::Posix, exe);
        text = replaced(text, "\nWAIT_CHECKS=80\n", "\nWAIT_CHECKS=" + std::to_string(wait_checks) + "\n");
        text = replaced(text, "\nPAUSE=1\n", "\nPAUSE=" + pause + "\n");
        write_file(upd / "apply.sh", text);
    }

    // A wrapper in front of the real `tool` that fails when its first operand matches `pattern`
    // (a shell pattern).
    void fail_tool(const std::string& tool, const std::string& pattern) {
        // Options are skipped, and the loop stops after the first operand, so the destination
        // never triggers the failure. The pattern goes into the case statement unquoted: a name
        // with spaces must bring its own quotes, while _internal matches that exact operand and
        // not _internal.stage. Any other call goes on to the real tool in /bin.
        write_file(dir.path() / "bin" / tool,
                   "#!/bin/sh\nfor a in \"$@\"; do\n  case \"$a\" in -*) continue ;; esac\n  case \"$a\" in " + pattern +
                       ") exit 1 ;; esac\n  break\ndone\nexec /bin/" + tool + " \"$@\"\n",
                   true);
    }

    // Runs the script the way the launcher does, and waits for it to end.
    void run() {
        const char* path = std::getenv("PATH");
        // The folder of wrappers comes first, so they take the place of the real tools. In a test
        // without wrappers it does not exist, and the search moves on.
        const auto env = environment_with({{"PATH", (dir.path() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")},
                                           {"SWAPTEST_RECORD", record.string()}});
        const pid_t pid = spawn({"/bin/sh", (upd / "apply.sh").string()}, env);
        ASSERT_GT(pid, 0);
        // Polls instead of blocking in waitpid, so that a script that hangs is killed after 90
        // seconds and does not stop the whole test run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                FAIL() << "the swapper did not end";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The script is expected to exit with 0 after a failed update as well; what happened is
        // told by its log.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    // The messages of the log, after checking each line's time stamp and CR LF end.
    [[nodiscard]] std::vector<std::string> messages() const {
        // The iterator skips text that does not match, which would hide a malformed line. So each
        // match has to begin where the one before it ended, and the last has to reach the end of
        // the text.
        std::vector<std::string> out;
        const std::string text = read_file(app / "veyra2-launcher.log");
        const std::regex line(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)  ([^\r\n]*)\r\n)");
        std::size_t consumed = 0;
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
            EXPECT_EQ(static_cast<std::size_t>(it->position()), consumed) << text;
            consumed = static_cast<std::size_t>(it->position() + it->length());
            out.push_back((*it)[2]);
        }
        EXPECT_EQ(consumed, text.size()) << text;
        return out;
    }

    // The swapper may end before the launcher it started has written its record, hence the wait.
    // The word "nothing" makes a missing relaunch readable in the failed comparison.
    [[nodiscard]] std::string relaunched() const { return wait_for_file(record).value_or("nothing"); }
    [[nodiscard]] std::string started_in(const std::string& version) const {
        // canonical resolves symbolic links just as pwd -P does in the launcher script; otherwise
        // a temporary folder reached through a link would compare as different.
        return version + "|" + fs::canonical(app).string();
    }

    // Covers the result shared by the failed updates: the old files are back, no staging or
    // set-aside folder is left, and both the script and the package are still there. It reads the
    // executable as a file, so it does not suit the case where a folder stands in its place.
    void expect_old_pair_and_package_intact() const {
        EXPECT_EQ(read_file(app / "_internal" / "version"), "old");
        EXPECT_EQ(read_file(app / "_internal" / "libveyra2.so"), "old lib");
        EXPECT_EQ(read_file(app / exe), launcher_script("old"));
        EXPECT_EQ(read_file(app / "Drovane.exe"), "old drovane");
        EXPECT_FALSE(fs::exists(app / "_internal.stage"));
        EXPECT_FALSE(fs::exists(app / "_internal.old"));
        EXPECT_FALSE(fs::exists(app / "Extra.EXE"));
        EXPECT_TRUE(fs::exists(upd / "apply.sh"));
        EXPECT_EQ(read_file(neu / "_internal" / "version"), "new");
    }

    TempDir dir;
    std::string exe;
    // Filled in by lay_out: the launcher's folder, the update folder in it, the unpacked package,
    // and the file a started launcher writes. The record lies outside the launcher's folder, so it
    // does not mix with what the swapper handles.
    fs::path app, upd, neu, record;
};

TEST_F(SwapperSh, InstallsTheNewPairAndStartsTheNewLauncher) {
    // Leftovers of an earlier attempt must neither block the swap nor end up inside it.
    write_file(app / "_internal.stage" / "stale", "x");
    write_file(app / "_internal.old" / "stale", "x");
    // The running name in other case is the same program on Windows; it is not copied as another.
    std::string shouted = exe;
    // Gives a name such as "V2 3456-0.EXE" for "V2 3456-0.exe". The cast to unsigned char is
    // needed because toupper is undefined for negative values.
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    write_file(neu / shouted, "shouted");

    run();

    // The comparison is exact, so any further message, such as one from a repair branch, fails the
    // test.
    EXPECT_EQ(messages(), (std::vector<std::string>{"swapper: iniciado", "swapper: update aplicado com sucesso"}));
    EXPECT_EQ(relaunched(), started_in("new"));
    EXPECT_EQ(read_file(app / "_internal" / "version"), "new");
    EXPECT_EQ(read_file(app / "_internal" / "libveyra2.so"), "new lib");
    EXPECT_EQ(read_file(app / "_internal" / "assets" / "deep" / "file"), "deep");
    EXPECT_FALSE(fs::exists(app / "_internal" / "stale"));
    // Moving or copying a folder onto one that still exists puts it inside, which would show up as
    // this nested folder.
    EXPECT_FALSE(fs::exists(app / "_internal" / "_internal"));
    EXPECT_EQ(read_file(app / exe), launcher_script("new"));
    // The content alone is not enough: without its execute bit the new launcher could not be
    // started again.
    EXPECT_NE(fs::status(app / exe).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(read_file(app / "Drovane.exe"), "new drovane");
    EXPECT_EQ(read_file(app / "Extra.EXE"), "extra");
    EXPECT_FALSE(fs::exists(app / shouted));
    EXPECT_FALSE(fs::exists(app / "notes.txt"));
    EXPECT_FALSE(fs::exists(app / "_internal.stage"));
    EXPECT_FALSE(fs::exists(app / "_internal.old"));
    // No entry with "tmp" in its name may be left in the launcher's folder after a successful
    // swap.
    for (const auto& entry : fs::directory_iterator(app)) {
        EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << entry.path();
    }
    EXPECT_TRUE(fs::exists(upd / "apply.sh"));
    // The executable is copied out of the package, not moved, so the package still has it.
    EXPECT_TRUE(fs::exists(neu / exe));
}

// Breaks one step at a time, from the staging copy to the executable. The later the step, the more
// renames the script has to undo to reach the same end state.
TEST_F(SwapperSh, EveryFailureKeepsTheOldPairAndStartsTheOldLauncher) {
    struct Case {
        const char* what;
        // Runs after lay_out, so the lambdas capture this and read exe and neu at that moment.
        // Values taken when the table is built would belong to the folder of an earlier layout.
        std::function<void()> fault;
        const char* message;
    };
    const Case cases[] = {
        {"staging copy fails", [this] { fail_tool("cp", "*/new/_internal"); },
         "swapper: robocopy stage falhou err=1"},
        {"package without the executable", [this] { fs::remove(neu / exe); },
         "swapper: pacote novo incompleto, abortando"},
        {"package without the runtime library", [this] { fs::remove(neu / "_internal" / "libveyra2.so"); },
         "swapper: pacote novo incompleto, abortando"},
        {"runtime folder cannot be moved aside", [this] { fail_tool("mv", "_internal"); },
         "swapper: _internal travado, mantendo versao atual"},
        {"new runtime folder cannot be moved in", [this] { fail_tool("mv", "_internal.stage"); },
         "swapper: novo _internal nao entrou, revertendo"},
        {"executable cannot be replaced", [this] { fail_tool("cp", "*/new/'" + exe + "'"); },
         "swapper: exe travado, revertendo o par"},
        {"a folder stands where the executable goes",
         [this] {
             // The old executable makes way for an empty folder of the same name, so the failure
             // comes from the file system itself and not from a wrapper.
             fs::remove(app / exe);
             fs::create_directories(app / exe);
         },
         "swapper: exe travado, revertendo o par"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Also removes the wrappers and the record of the case before; a leftover failing mv or a
        // stale record would falsify the next result.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        lay_out(unique_exe_name("V2"));
        c.fault();

        run();

        EXPECT_EQ(messages(), (std::vector<std::string>{"swapper: iniciado", c.message}));
        // Here the test itself has removed the old executable, so neither its content nor a
        // relaunch can be checked.
        if (fs::is_directory(app / exe)) {
            // Nothing to start here; the pair is still the old one.
            EXPECT_EQ(read_file(app / "_internal" / "version"), "old");
            EXPECT_FALSE(fs::exists(app / "_internal.stage"));
            EXPECT_FALSE(fs::exists(app / "_internal.old"));
            continue;
        }
        expect_old_pair_and_package_intact();
        EXPECT_EQ(relaunched(), started_in("old"));
    }
}

// The process has to be recognised by name however it was started, and giving up must come before
// the first change to the folder. Unlike the other failures, this one does not start the launcher
// again, since one is taken to be running still.
TEST_F(SwapperSh, GivesUpWithoutChangesWhileAProcessWithTheLaunchersNameRuns) {
    struct Case {
        const char* what;
        std::string exe;
        bool script;  // a started script: the executable is the shell, the short name is the script's
        bool removed;  // the executable's file removed once started, as a replaced one would be
    };
    const Case cases[] = {
        {"program under a short name", unique_exe_name("V2"), false, false},
        {"program under a name longer than the kernel's short name", unique_exe_name("Veyra 2 Launcher Edition"), false,
         false},
        {"program whose file is gone", unique_exe_name("Veyra 2 Launcher Edition"), false, true},
        {"script under a short name", unique_exe_name("V2"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        lay_out(c.exe);
        // Must follow lay_out, which writes the script with its usual 20 checks. The impostor
        // outlives the wait anyway, so 3 checks are enough.
        write_script(3, "0.05");
        // Same file name but another folder: the match must not depend on the path.
        const fs::path elsewhere = dir.path() / "elsewhere" / exe;
        if (c.script) {
            // The exit after the sleep keeps the shell alive under the script's name. Some shells
            // replace themselves with the last command, and the process would then be called
            // sleep.
            write_file(elsewhere, "#!/bin/sh\nsleep 120\nexit 0\n", true);
        } else {
            fs::create_directories(elsewhere.parent_path());
            fs::copy_file("/bin/sleep", elsewhere);
        }
        // The 120 is the number of seconds for the copied sleep; the script ignores it. The object
        // lives to the end of the loop's pass, so the process runs during the whole swap and is
        // gone before the folder is cleared for the next case.
        const Impostor impostor({elsewhere.string(), "120"});
        ASSERT_TRUE(impostor.running());
        // The process keeps running without its file, but Linux then adds " (deleted)" to the path
        // it reports for the executable.
        if (c.removed) fs::remove(elsewhere);

        run();

        EXPECT_EQ(messages(),
                  (std::vector<std::string>{"swapper: iniciado", "swapper: launcher nao fechou em 40s, abortando"}));
        EXPECT_EQ(read_file(app / "_internal" / "version"), "old");
        EXPECT_EQ(read_file(app / exe), launcher_script("old"));
        EXPECT_FALSE(fs::exists(app / "_internal.stage"));
        EXPECT_FALSE(fs::exists(app / "_internal.old"));
        EXPECT_EQ(read_file(app / "Drovane.exe"), "old drovane");
        // Nothing is started: a relaunch would have recorded itself within this grace period.
        EXPECT_EQ(wait_for_file(record, std::chrono::seconds(1)), std::nullopt);
    }
}

}  // namespace
}  // namespace veyra::selfupdate
