/*
 * Runs the launcher's two clean-up steps, the renaming of an old desktop shortcut and the removal
 * of legacy executables from the game folder, against real files in a temporary directory. The
 * fixture hands the steps a context of callbacks that read its own members when called, so a test
 * changes a member, runs the step and then looks at the disk. What the steps log is collected in
 * call order and compared as a whole list, which makes a missing, extra or swapped line fail.
 * Tests that loop over rows share one fixture and have to undo or rewrite the previous row's files
 * first.
 */
#include "selfupdate/housekeeping.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_dir.hpp"

namespace veyra::selfupdate {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using namespace std::string_literals;

// An exception is reduced to whether there was one, so the tests depend on neither its type nor
// its message.
struct LogEntry {
    std::string contexto;
    bool with_failure;
    std::string extra;
    bool operator==(const LogEntry&) const = default;
};

// GoogleTest prints a failed comparison through this operator, which argument-dependent lookup
// finds because it sits in the same namespace as LogEntry; without it the entries show up as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const LogEntry& e) {
    return out << "{" << e.contexto << ", " << e.with_failure << ", " << e.extra << "}";
}

// Correct for ASCII alone, where the high byte of each UTF-16 unit is zero: "V2" becomes the four
// bytes 'V', 0, '2', 0.
std::string utf16le(std::string_view ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// A packaged launcher whose desktop is a temporary folder; records what it logs and whether it
// looked at the desktop or at its own executable.
class Housekeeping : public ::testing::Test {
protected:
    Housekeeping() {
        context.run_kind = RunKind::Packaged;
        context.desktop = [this]() -> std::optional<fs::path> {
            desktop_asked = true;
            return desktop;
        };
        context.running_executable = [this] {
            executable_asked = true;
            return running;
        };
        context.rename = [](const fs::path& from, const fs::path& to) { fs::rename(from, to); };
        context.log = [this](std::string_view c, const std::exception* f, std::string_view e) {
            log.push_back({std::string(c), f != nullptr, std::string(e)});
        };
        desktop = dir.path() / "Desktop";
        root = dir.path() / "game";
        fs::create_directories(*desktop);
        fs::create_directories(root);
        running = dir.path() / "elsewhere" / "Veyra 2.exe";
    }

    TempDir dir;
    HousekeepingContext context;
    std::optional<fs::path> desktop;
    fs::path root;
    fs::path running;
    bool desktop_asked = false;
    bool executable_asked = false;
    std::vector<LogEntry> log;
};

TEST_F(Housekeeping, RenamesOnlyTheLaunchersOwnShortcut) {
    // The name Drovane.exe has 11 characters, so padding plus name fills exactly
    // SHORTCUT_READ_LIMIT bytes. One more 'x' in front pushes the final 'e' past the limit, and
    // the name is no longer seen whole.
    const std::string padding(SHORTCUT_READ_LIMIT - 11, 'x');
    struct Case {
        const char* what;
        std::string content;
        bool ours;
    };
    // The s suffix keeps the zero bytes inside a literal, which a conversion from const char*
    // would cut at the first one. The row for another program ends in a name one letter short,
    // "Veyra 2.ex", so a partial match must not count.
    const Case cases[] = {
        {"new name in UTF-16LE only", "L\0\0\0"s + utf16le("C:\\Games\\Veyra 2\\Veyra 2.exe"), true},
        {"old name in UTF-16LE only", utf16le("Drovane.exe"), true},
        {"new name in ASCII", "C:\\Games\\Veyra 2.exe", true},
        {"old name in ASCII", "\x4c\x00 C:\\Drovane\\Drovane.exe\x00"s, true},
        {"name ending at the last byte read", padding + "Drovane.exe", true},
        {"name beyond the bytes read", padding + "x" + "Drovane.exe", false},
        {"another program", "C:\\Games\\Other.exe" + utf16le("C:\\Games\\Other.exe") + utf16le("Veyra 2.ex"), false},
        {"case differs", "drovane.exe VEYRA 2.EXE", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        // The previous row may have left a migrated shortcut, and an existing new name would stop
        // this row's migration.
        fs::remove(*desktop / "Veyra 2.lnk");
        dir.write("Desktop/Drovane.lnk", c.content);

        migrar_atalho_desktop(context);

        if (c.ours) {
            EXPECT_FALSE(fs::exists(*desktop / "Drovane.lnk"));
            EXPECT_EQ(read_file(*desktop / "Veyra 2.lnk"), c.content);
            EXPECT_EQ(log, (std::vector<LogEntry>{
                               {"atalho migrado", false, "Drovane.lnk -> Veyra 2.lnk em " + desktop->string()}}));
        } else {
            EXPECT_EQ(read_file(*desktop / "Drovane.lnk"), c.content);
            EXPECT_FALSE(fs::exists(*desktop / "Veyra 2.lnk"));
            EXPECT_TRUE(log.empty());
        }
    }
}

TEST_F(Housekeeping, LeavesTheDesktopAloneWhenTheNewShortcutExistsOrTheOldOneIsNoFile) {
    const std::string ours = utf16le("Veyra 2.exe");
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"both shortcuts", [&] { dir.write("Desktop/Veyra 2.lnk", "current"); }},
        {"a folder under the new name", [&] { fs::create_directories(*desktop / "Veyra 2.lnk"); }},
        {"a dangling link under the new name", [&] { fs::create_symlink(dir.path() / "gone", *desktop / "Veyra 2.lnk"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(*desktop);
        dir.write("Desktop/Drovane.lnk", ours);
        c.arrange();

        migrar_atalho_desktop(context);

        EXPECT_EQ(read_file(*desktop / "Drovane.lnk"), ours);
        // Uses symlink_status because exists on the path alone follows the link and would report
        // the dangling one as absent.
        EXPECT_TRUE(fs::exists(fs::symlink_status(*desktop / "Veyra 2.lnk")));
        EXPECT_TRUE(log.empty());
    }

    // The reverse case: the new name is free, but a folder holds the old one and is not renamed.
    fs::remove_all(*desktop);
    fs::create_directories(*desktop / "Drovane.lnk");
    migrar_atalho_desktop(context);
    EXPECT_FALSE(fs::exists(*desktop / "Veyra 2.lnk"));
    EXPECT_TRUE(log.empty());
}

TEST_F(Housekeeping, ShortcutStepNeedsAPackagedRunAndADesktop) {
    dir.write("Desktop/Drovane.lnk", "Drovane.exe");

    context.run_kind = RunKind::Development;
    migrar_atalho_desktop(context);
    // A development run returns before it asks where the desktop is.
    EXPECT_FALSE(desktop_asked);

    context.run_kind = RunKind::Packaged;
    const std::optional<fs::path> real = desktop;
    desktop.reset();
    migrar_atalho_desktop(context);
    EXPECT_TRUE(desktop_asked);
    EXPECT_TRUE(fs::exists(*real / "Drovane.lnk"));
    EXPECT_TRUE(log.empty());

    // A throwing callback does not escape from the step; it turns into one log line that carries
    // the failure and no extra text.
    context.desktop = []() -> std::optional<fs::path> { throw std::runtime_error("no shell"); };
    migrar_atalho_desktop(context);
    EXPECT_TRUE(fs::exists(*real / "Drovane.lnk"));
    EXPECT_EQ(log, (std::vector<LogEntry>{{"migrar atalho", true, ""}}));
}

// The public desktop, where an installer for all users put its shortcut: migrated like the user's
// own, and left without a word when the user may not change it.
TEST_F(Housekeeping, ThePublicDesktopIsMigratedTooAndARefusalThereIsNoFailure) {
    const fs::path shared = dir.path() / "Public Desktop";
    fs::create_directories(shared);
    context.public_desktop = [&]() -> std::optional<fs::path> { return shared; };
    // Read by reference at each rename: empty lets the rename through, a value makes it fail with
    // that code on the public desktop.
    std::optional<std::errc> refusal;
    // A copy taken before the callback is replaced; calling context.rename from inside the new one
    // would recurse without end.
    const auto plain_rename = context.rename;
    context.rename = [&](const fs::path& from, const fs::path& to) {
        if (refusal && from.parent_path() == shared)
            throw fs::filesystem_error("cannot rename", from, to, std::make_error_code(*refusal));
        plain_rename(from, to);
    };
    const std::string ours = utf16le("C:\\Program Files\\Veyra 2\\Veyra 2.exe");
    const auto migrated = [](const fs::path& folder) {
        return LogEntry{"atalho migrado", false, "Drovane.lnk -> Veyra 2.lnk em " + folder.string()};
    };
    // Puts both desktops back to the start, since a run may leave either name in either folder.
    // With false just the public one gets an old shortcut, so what is logged for a rename must
    // come from there.
    const auto arrange = [&](bool on_user_desktop) {
        log.clear();
        for (const fs::path& folder : {*desktop, shared}) {
            fs::remove(folder / "Veyra 2.lnk");
            fs::remove(folder / "Drovane.lnk");
        }
        if (on_user_desktop) dir.write("Desktop/Drovane.lnk", ours);
        dir.write("Public Desktop/Drovane.lnk", ours);
    };

    arrange(true);
    migrar_atalho_desktop(context);
    EXPECT_EQ(read_file(*desktop / "Veyra 2.lnk"), ours);
    EXPECT_EQ(read_file(shared / "Veyra 2.lnk"), ours);
    EXPECT_EQ(log, (std::vector<LogEntry>{migrated(*desktop), migrated(shared)}));

    // Refused for want of rights (access denied on Windows): silent, and the user's desktop still done.
    for (const std::errc refused : {std::errc::permission_denied, std::errc::operation_not_permitted}) {
        refusal = refused;
        arrange(true);
        migrar_atalho_desktop(context);
        EXPECT_EQ(read_file(*desktop / "Veyra 2.lnk"), ours);
        EXPECT_EQ(read_file(shared / "Drovane.lnk"), ours);
        EXPECT_EQ(log, (std::vector<LogEntry>{migrated(*desktop)}));
    }

    // Any other failure there is logged, and one of the user's desktop does not stop the public one.
    refusal = std::errc::io_error;
    // With nothing to rename on the user's desktop, the single failure line can come from the
    // public one alone.
    arrange(false);
    migrar_atalho_desktop(context);
    EXPECT_EQ(log, (std::vector<LogEntry>{{"migrar atalho", true, ""}}));

    refusal.reset();
    arrange(false);
    // Here the user's desktop cannot even be located, yet the public shortcut is migrated after
    // the failure is logged.
    context.desktop = []() -> std::optional<fs::path> { throw std::runtime_error("no shell"); };
    migrar_atalho_desktop(context);
    EXPECT_EQ(read_file(shared / "Veyra 2.lnk"), ours);
    EXPECT_EQ(log, (std::vector<LogEntry>{{"migrar atalho", true, ""}, migrated(shared)}));
}

TEST_F(Housekeeping, RemovesLegacyExecutablesFromTheGameFolderOnly) {
    dir.write("game/Drovane Client.exe", "old client");
    dir.write("game/Drovane.exe", "old launcher");

    // Not a game folder without the current client.
    faxina_heranca_drovane(root, context);
    EXPECT_TRUE(fs::exists(root / "Drovane Client.exe"));
    EXPECT_TRUE(fs::exists(root / "Drovane.exe"));
    EXPECT_TRUE(log.empty());

    // The current client is what makes the folder count as a game folder, so from here the run
    // kind alone decides.
    dir.write("game/Veyra 2 Client.exe", "client");
    context.run_kind = RunKind::Development;
    faxina_heranca_drovane(root, context);
    EXPECT_TRUE(fs::exists(root / "Drovane Client.exe"));
    EXPECT_FALSE(executable_asked);

    context.run_kind = RunKind::Packaged;
    faxina_heranca_drovane(root, context);
    EXPECT_FALSE(fs::exists(root / "Drovane Client.exe"));
    EXPECT_FALSE(fs::exists(root / "Drovane.exe"));
    EXPECT_TRUE(fs::exists(root / "Veyra 2 Client.exe"));
    EXPECT_EQ(log, (std::vector<LogEntry>{{"heranca Drovane removida", false, (root / "Drovane Client.exe").string()},
                                          {"heranca Drovane removida", false, (root / "Drovane.exe").string()}}));
}

TEST_F(Housekeeping, NeverRemovesTheExecutableItRunsFrom) {
    fs::create_symlink(root, dir.path() / "game-link");
    struct Case {
        const char* what;
        fs::path root_given;
        fs::path running_given;
    };
    // The running path is compared after both sides are resolved, not as text. In the second row
    // "sub" does not exist, so root/sub/../Drovane.exe has to be reduced to root/Drovane.exe; in
    // the third the two paths name one file through different folders.
    const Case cases[] = {
        {"same path", root, root / "Drovane.exe"},
        {"path not normalised", root, root / "sub" / ".." / "Drovane.exe"},
        {"game folder reached through a link", dir.path() / "game-link", root / "Drovane.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        dir.write("game/Veyra 2 Client.exe", "client");
        dir.write("game/Drovane Client.exe", "old client");
        dir.write("game/Drovane.exe", "old launcher");
        running = c.running_given;

        faxina_heranca_drovane(c.root_given, context);

        EXPECT_FALSE(fs::exists(root / "Drovane Client.exe"));
        // The guard spares one file and not the whole clean-up: the old client beside it is still
        // removed.
        EXPECT_EQ(read_file(root / "Drovane.exe"), "old launcher");
        EXPECT_EQ(log, (std::vector<LogEntry>{
                           {"heranca Drovane removida", false, (c.root_given / "Drovane Client.exe").string()}}));
    }
}

TEST_F(Housekeeping, LeavesFoldersUnderLegacyNamesAndLogsUnexpectedFailures) {
    dir.write("game/Veyra 2 Client.exe", "client");
    fs::create_directories(root / "Drovane Client.exe");
    faxina_heranca_drovane(root, context);
    EXPECT_TRUE(fs::is_directory(root / "Drovane Client.exe"));
    EXPECT_TRUE(log.empty());

    // The folder is still a game folder in a packaged run, so the step gets as far as asking for
    // its own path, and the exception ends in a log line.
    context.running_executable = []() -> fs::path { throw std::runtime_error("no executable"); };
    faxina_heranca_drovane(root, context);
    EXPECT_EQ(log, (std::vector<LogEntry>{{"faxina heranca Drovane", true, ""}}));
}

}  // namespace
}  // namespace veyra::selfupdate
