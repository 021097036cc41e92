/*
 * Checks the platform layer's file calls against real files: the status of a path, the same
 * question asked relative to a folder, atomic replacement, and the lookup of the user's desktop
 * folder. Each test builds its own TempDir, so no test sees another's files. The desktop tests
 * also share a fixture that redirects the environment, because desktop_dir takes no arguments and
 * finds its input through HOME and XDG_CONFIG_HOME.
 */
#include "platform/platform.hpp"
#include "support/environment_scope.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <string>
#include <system_error>
#include <vector>

namespace veyra::platform {
namespace {

using veyra::testing::read_file;
using veyra::testing::EnvironmentScope;
using veyra::testing::TempDir;

TEST(FileStatus, ReportsSizeAndNanosecondModificationTime) {
    TempDir dir;
    auto file = dir.write("data.bin", "twelve bytes");
    // A nanosecond part that no coarse clock would produce by chance.
    timespec times[2] = {{1'700'000'000, 123'456'789}, {1'600'000'000, 987'654'321}};
    // The first entry of times is the access time and the second the modification time, so code
    // that read the wrong one would answer with 1'700'000'000 seconds. The expected value joins
    // both parts: 1'600'000'000 s * 10^9 + 987'654'321 ns.
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    auto status = file_status(file);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->size, 12u);
    EXPECT_EQ(status->mtime_ns, 1'600'000'000'987'654'321);
}

TEST(FileStatus, FollowsSymbolicLinksToRegularFiles) {
    TempDir dir;
    auto file = dir.write("real.txt", "abc");
    std::filesystem::create_symlink(file, dir.path() / "link.txt");
    auto status = file_status(dir.path() / "link.txt");
    ASSERT_TRUE(status.has_value());
    // Three bytes is the length of the target's content; the link's own size would be the length
    // of the path stored in it.
    EXPECT_EQ(status->size, 3u);
}

TEST(FileStatus, IsEmptyForAnythingButAnExistingRegularFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    std::filesystem::create_symlink(dir.path() / "gone", dir.path() / "dangling");
    for (const char* name : {"folder", "missing.txt", "dangling"}) {
        EXPECT_FALSE(file_status(dir.path() / name).has_value()) << name;
    }
}

// The folder reader answers what file_status answers for the joined path, whatever the entry is,
// and still answers when its folder cannot be opened (then everything below it is missing).
TEST(FolderStatusReader, AnswersAsFileStatusDoesForEveryKindOfEntry) {
    TempDir dir;
    dir.write("top.bin", "twelve bytes");
    dir.write("deep/er/file.txt", "abc");
    std::filesystem::create_directory(dir.path() / "folder");
    std::filesystem::create_symlink(dir.path() / "top.bin", dir.path() / "link.bin");
    std::filesystem::create_symlink(dir.path() / "gone", dir.path() / "dangling");
    const std::vector<std::string> names = {"top.bin", "deep/er/file.txt", "link.bin", "folder", "missing.txt",
                                            "dangling", "deep/missing/file.txt"};
    for (const std::filesystem::path& folder : {dir.path(), dir.path() / "no-such-folder"}) {
        const FolderStatusReader reader(folder);
        for (const std::string& name : names) {
            const auto expected = file_status(folder / name);
            const auto got = reader.status_of(name);
            // This has to be an ASSERT: the dereferences of got below rely on both answers being
            // present together.
            ASSERT_EQ(got.has_value(), expected.has_value()) << folder << " " << name;
            if (expected) {
                EXPECT_EQ(got->size, expected->size) << name;
                EXPECT_EQ(got->mtime_ns, expected->mtime_ns) << name;
            }
        }
    }
    // The loop only compares two answers, which would also agree if both were empty. This fixed
    // size shows that a nested name is really found.
    EXPECT_EQ(FolderStatusReader(dir.path()).status_of("deep/er/file.txt")->size, 3u);
}

TEST(AtomicReplace, PutsNewContentInPlaceAndConsumesTheSource) {
    TempDir dir;
    // The old content is longer than the new, so bytes left over from an overwrite in place would
    // show in the comparison.
    auto target = dir.write("settings.json", "old content that is longer");
    auto fresh = dir.write("settings.json.tmp", "new");
    atomic_replace(fresh, target);
    EXPECT_EQ(read_file(target), "new");
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

TEST(AtomicReplace, MissingSourceThrowsNamingBothPathsAndLeavesTargetAlone) {
    TempDir dir;
    auto target = dir.write("settings.json", "keep me");
    auto missing = dir.path() / "nothing-here.tmp";
    try {
        atomic_replace(missing, target);
        FAIL() << "expected std::system_error";
    } catch (const std::system_error& error) {
        // The error must keep the system's own code, here the one for a missing file, as well as
        // name both paths in its text.
        EXPECT_EQ(error.code().value(), ENOENT);
        std::string message = error.what();
        EXPECT_NE(message.find(missing.string()), std::string::npos) << message;
        EXPECT_NE(message.find(target.string()), std::string::npos) << message;
    }
    EXPECT_EQ(read_file(target), "keep me");
}

TEST(AtomicReplace, FailureLeavesTheSourceInPlace) {
    TempDir dir;
    auto source = dir.write("fresh.tmp", "new");
    // A file cannot replace a non-empty directory.
    dir.write("occupied/inside.txt", "x");
    // The target folder holds a file, so the replacement fails after the source was found to
    // exist, unlike in the test above; the source must then survive for the caller.
    EXPECT_THROW(atomic_replace(source, dir.path() / "occupied"), std::system_error);
    EXPECT_EQ(read_file(source), "new");
}

// desktop_dir reads the user's folder settings, so each case points HOME and XDG_CONFIG_HOME at a
// scratch folder.
class DesktopDir : public ::testing::Test {
protected:
    // XDG_CONFIG_HOME is cleared because a value from the machine running the tests would outrank
    // the .config folder under HOME.
    void SetUp() override {
        env_.set("HOME", home().string());
        env_.unset("XDG_CONFIG_HOME");
    }

    std::filesystem::path home() const { return dir_.path() / "home"; }
    // Creates missing parents too, so home() needs no setup of its own. The stream is a temporary
    // that closes at the end of its statement, so the content is on file before desktop_dir reads
    // it. Opening truncates, so a loop can call this again without earlier content staying behind.
    void write_user_dirs(const std::filesystem::path& config, const std::string& content) {
        std::filesystem::create_directories(config);
        std::ofstream(config / "user-dirs.dirs") << content;
    }

    TempDir dir_;
    EnvironmentScope env_;
};

TEST_F(DesktopDir, ReadsTheUserDirsFileUnderDotConfig) {
    struct Case {
        const char* content;
        std::string expected;  // relative to home when it does not start with '/'
    };
    const Case cases[] = {
        {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "Schreibtisch"},
        {"XDG_DESKTOP_DIR=\"/srv/shared desk\"\n", "/srv/shared desk"},
        {"XDG_DESKTOP_DIR=\"$HOME/with \\\"quote\\\"\"\n", "with \"quote\""},
        {"XDG_DESKTOP_DIR=\"$HOME/first\"\nXDG_DESKTOP_DIR=\"$HOME/second\"\n", "second"},
        // Nothing usable: relative value, unknown variable, unterminated quote, commented out.
        {"XDG_DESKTOP_DIR=\"relative/desk\"\n", "Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOMEWORK/desk\"\n", "Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOME/open\n", "Desktop"},
        {"#XDG_DESKTOP_DIR=\"$HOME/off\"\nXDG_DESKTOP_DIR_X=\"$HOME/other\"\n", "Desktop"},
    };
    for (const Case& c : cases) {
        write_user_dirs(home() / ".config", c.content);
        // A row's "Schreibtisch" becomes home() / "Schreibtisch", while "/srv/shared desk" is
        // compared as it stands. front() needs a non-empty string, so each row must name an
        // expected folder.
        std::filesystem::path expected =
            c.expected.front() == '/' ? std::filesystem::path(c.expected) : home() / c.expected;
        EXPECT_EQ(desktop_dir(), expected) << c.content;
    }
}

TEST_F(DesktopDir, PrefersXdgConfigHome) {
    // Both files hold a usable value, so the answer tells which one was read. $HOME stands for
    // home() in either, wherever the file itself lies.
    write_user_dirs(home() / ".config", "XDG_DESKTOP_DIR=\"$HOME/from-dot-config\"\n");
    write_user_dirs(dir_.path() / "xdg", "XDG_DESKTOP_DIR=\"$HOME/from-xdg\"\n");
    env_.set("XDG_CONFIG_HOME", (dir_.path() / "xdg").string());
    EXPECT_EQ(desktop_dir(), home() / "from-xdg");
}

TEST_F(DesktopDir, FallsBackToDesktopUnderHomeWithoutTheFile) {
    // Nothing in this test creates home() or a Desktop folder in it, so the fallback is a path and
    // no promise that the folder exists.
    EXPECT_EQ(desktop_dir(), home() / "Desktop");
}

TEST_F(DesktopDir, IsEmptyWithoutHome) {
    // The configured value is absolute and could be used without HOME, yet the answer must be
    // empty. An empty HOME counts the same as an unset one.
    write_user_dirs(home() / ".config", "XDG_DESKTOP_DIR=\"/absolute/desk\"\n");
    env_.set("HOME", "");
    EXPECT_EQ(desktop_dir(), std::nullopt);
    env_.unset("HOME");
    EXPECT_EQ(desktop_dir(), std::nullopt);
}

}  // namespace
}  // namespace veyra::platform
