// Files through the Win32 bodies: status with nanosecond times, the atomic replace, appends from
// several threads, the owner-only private file, the desktop folder and the executable's path.
#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/platform.hpp"
#include "platform/win32/long_path.hpp"
#include "platform/win32/wide.hpp"
#include "test_runner.hpp"
#include "wtest_support.hpp"

namespace veyra::wtest {
namespace {

using namespace veyra::platform;
namespace fs = std::filesystem;

void file_status_reads_size_and_time(Context& ctx) {
    const fs::path dir = ctx.temp_dir();
    const fs::path file = dir / "st\u00e4tus.bin";
    write_file(file, "12345");
    // 2021-01-01T00:00:00.1234567Z: the 100 ns digits must survive the conversion.
    const std::int64_t unix_ns = 1609459200'123456700;
    const auto ticks = static_cast<std::uint64_t>(unix_ns / 100 + 116444736000000000);
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    ctx.check(handle != INVALID_HANDLE_VALUE && SetFileTime(handle, nullptr, nullptr, &time), "set the time");
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);

    const auto status = file_status(file);
    if (ctx.check(status.has_value(), "status of an existing file")) {
        ctx.check(status->size == 5, "size");
        ctx.check(status->mtime_ns == unix_ns, "mtime to the 100 ns");
    }
    ctx.check(!file_status(dir).has_value(), "a folder has no file status");
    ctx.check(!file_status(dir / "missing").has_value(), "a missing file has no status");
}

void atomic_replace_cases(Context& ctx) {
    enum class Target { Existing, Absent, HeldOpen, HeldOpenSharingDelete };
    struct Row {
        const char* name;
        Target target;
    };
    const Row rows[] = {
        {"over an existing file", Target::Existing},
        {"target absent", Target::Absent},
        {"target held open without delete sharing", Target::HeldOpen},
        {"target held open with delete sharing", Target::HeldOpenSharingDelete},
    };
    for (const Row& row : rows) {
        const fs::path dir = ctx.temp_dir();
        const fs::path from = dir / "new.tmp";
        const fs::path to = dir / "cache.json";
        write_file(from, "new contents");
        if (row.target != Target::Absent) write_file(to, "old");
        HANDLE held = INVALID_HANDLE_VALUE;
        if (row.target == Target::HeldOpen || row.target == Target::HeldOpenSharingDelete) {
            const DWORD share = FILE_SHARE_READ | (row.target == Target::HeldOpenSharingDelete ? FILE_SHARE_DELETE : 0);
            held = CreateFileW(to.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
            ctx.check(held != INVALID_HANDLE_VALUE, std::string(row.name) + ": target opened");
        }
        bool thrown = false;
        try {
            atomic_replace(from, to);
        } catch (const std::system_error&) {
            thrown = true;
        }
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        // A file nobody else holds must always be replaceable; a held one may refuse, but then
        // both files must be exactly as before: never a mix, never `from` lost.
        if (row.target == Target::Existing || row.target == Target::Absent)
            ctx.check(!thrown, std::string(row.name) + ": replaced");
        if (thrown) {
            ctx.check(read_file(from) == "new contents" && read_file(to) == "old",
                      std::string(row.name) + ": refused, both files untouched");
        } else {
            ctx.check(read_file(to) == "new contents" && !fs::exists(from),
                      std::string(row.name) + ": new contents in place, source gone");
        }
    }
    const fs::path dir = ctx.temp_dir();
    write_file(dir / "keep", "keep");
    bool thrown = false;
    try {
        atomic_replace(dir / "absent", dir / "keep");
    } catch (const std::system_error& error) {
        thrown = std::string(error.what()).find("absent") != std::string::npos;
    }
    ctx.check(thrown && read_file(dir / "keep") == "keep", "a missing source throws, naming it, target kept");
}

void appends_land_at_the_end_whole(Context& ctx) {
    const fs::path log = ctx.temp_dir() / "veyra2-launcher.log";
    ctx.check(append_to_file(log, "first\n") && append_to_file(log, "second\n"), "two appends succeed");
    ctx.check(read_file(log) == "first\nsecond\n", "the file is created, then appended to at its end");
    ctx.check(!append_to_file(ctx.temp_dir() / "no such folder" / "x.log", "x"), "an unwritable path is false");

    // Several writers at once: each line must arrive whole, never mixed with another's bytes.
    const fs::path shared = ctx.temp_dir() / "shared.log";
    constexpr int threads = 4;
    constexpr int lines = 200;
    constexpr std::size_t line_size = 61;
    std::vector<char> written(threads, 1);
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            const std::string line = std::string(line_size - 1, static_cast<char>('a' + t)) + "\n";
            for (int i = 0; i < lines; ++i) {
                if (!append_to_file(shared, line)) written[static_cast<std::size_t>(t)] = 0;
            }
        });
    }
    for (auto& writer : writers) writer.join();
    ctx.check(std::all_of(written.begin(), written.end(), [](char ok) { return ok != 0; }),
              "every append reports success");
    const std::string text = read_file(shared);
    bool whole = text.size() % line_size == 0;
    for (std::size_t at = 0; whole && at + line_size <= text.size(); at += line_size) {
        whole = text[at] >= 'a' && text[at] < 'a' + threads && text[at + line_size - 1] == '\n' &&
                text.find_first_not_of(text[at], at) == at + line_size - 1;
    }
    const std::size_t expected = static_cast<std::size_t>(threads * lines) * line_size;
    // Windows makes each append-only write land at the end atomically. Wine seeks to the end and
    // then writes, so concurrent writers can land on the same offset, and on a loaded machine
    // one writer's bytes can even cut into another's line: that is Wine's, shown there rather
    // than asserted.
    if (Context::under_wine()) {
        if (!whole) ctx.note("under Wine, concurrent appends cut into one another's lines");
    } else {
        ctx.check(whole, "every line is one writer's line, whole");
    }
    if (text.size() != expected)
        ctx.note("lines lost to concurrent appends: " + std::to_string((expected - text.size()) / line_size) +
                 " of " + std::to_string(threads * lines));
}

void private_file_is_owner_only(Context& ctx) {
    const fs::path dir = ctx.temp_dir();
    const fs::path key = dir / "release.key";
    ctx.check(create_private_file(key, "secret"), "created");
    ctx.check(read_file(key) == "secret", "holds the bytes");
    ctx.check(!readable_by_others(key), "not readable by others");
    ctx.check(!create_private_file(key, "again"), "an existing file is not overwritten");
    ctx.check(read_file(key) == "secret", "and keeps its bytes");

    // A file with an explicit grant to Everyone must be seen as shared.
    const fs::path open_file = dir / "shared.txt";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)(A;;FR;;;WD)", SDDL_REVISION_1,
                                                         &descriptor, nullptr);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    HANDLE handle = CreateFileW(open_file.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    LocalFree(descriptor);
    ctx.check(readable_by_others(open_file), "a file readable by Everyone is readable by others");
    ctx.check(readable_by_others(dir / "missing"), "a file that cannot be examined counts as readable");
}

void desktop_and_executable(Context& ctx) {
    const auto desktop = desktop_dir();
    if (ctx.check(desktop.has_value(), "a desktop folder")) {
        ctx.check(fs::is_directory(*desktop), "which exists: " + path_to_utf8(*desktop));
        ctx.check(path_from_utf8(path_to_utf8(*desktop)) == *desktop, "and survives UTF-8");
    }
    const auto shared = public_desktop_dir();
    if (ctx.check(shared.has_value(), "a public desktop folder")) {
        ctx.check(shared != desktop, "apart from the user's: " + path_to_utf8(*shared));
    }
    const fs::path self = executable_path();
    ctx.check(self.is_absolute() && self.filename() == L"veyra2_wtests.exe" && fs::exists(self),
              "executable_path names this program: " + path_to_utf8(self));
}

// The name rule the update compares manifest paths with must be the one Win32 applies: every
// alias it folds opens the same file, and every device name it refuses opens a device.
void name_rule_matches_win32(Context& ctx) {
    ctx.check(local_name_rule() == NameRule::Windows, "the local rule is the Windows rule");
    const fs::path dir = ctx.temp_dir();
    write_file(dir / "x.dll", "the file");
    for (const char* alias : {"X.DLL", "x.dll.", "x.dll ", "x.DLL. .", "X.dll.."}) {
        const auto status = file_status(dir / path_from_utf8(alias));
        ctx.check(status.has_value() && status->size == 8, std::string("Win32 opens x.dll as \"") + alias + "\"");
        ctx.check(name_key(alias, NameRule::Windows) == name_key("x.dll", NameRule::Windows),
                  std::string("and the key folds \"") + alias + "\"");
    }
    write_file(dir / L"\u00e1rea.map", "accented");
    ctx.check(file_status(dir / L"\u00c1REA.MAP").has_value(), "Win32 folds the case of accented letters");
    ctx.check(name_key("\xC3\xA1rea.map", NameRule::Windows) == name_key("\xC3\x81REA.MAP", NameRule::Windows),
              "and so does the key");

    // Letters past Latin Extended-A: Romanian, Vietnamese, Azerbaijani and Kazakh names.
    for (const auto& [lower, upper] : {std::pair{L"\u0219tiri", L"\u0218TIRI"}, std::pair{L"\u1ea1i", L"\u1ea0I"},
                                       std::pair{L"\u04d9\u04c2", L"\u04d8\u04c1"}}) {
        write_file(dir / lower, "folded");
        ctx.check(file_status(dir / upper).has_value(), "Win32 folds " + narrow(lower));
        ctx.check(name_key(narrow(lower), NameRule::Windows) == name_key(narrow(upper), NameRule::Windows),
                  "and so does the key: " + narrow(lower));
    }

    for (const char* device : {"NUL", "nul.txt", "CON.log", "aux", "COM1.dat", "lpt2"}) {
        ctx.check(is_device_name(device), std::string("\"") + device + "\" is a device name");
        ctx.check(refused_piece(device, NameRule::Windows), std::string("\"") + device + "\" is refused");
    }
    // Writing to "nul.txt" in a folder reaches the NUL device: no file appears.
    HANDLE handle = CreateFileW((dir / L"nul.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ctx.check(handle != INVALID_HANDLE_VALUE, "nul.txt opens");
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    bool listed = false;
    for (const auto& entry : fs::directory_iterator(dir)) listed = listed || _wcsicmp(entry.path().filename().c_str(), L"nul.txt") == 0;
    ctx.check(!listed, "and leaves no file named nul.txt");
    for (const char* plain : {"console.txt", "com10", "nully"}) {
        ctx.check(!is_device_name(plain), std::string("\"") + plain + "\" is a plain name");
    }
}

// The extended form is made only for long paths, only from a full path the system normalised, and
// the calls take it: a file 300 characters deep is made, found, read and renamed.
void long_paths_take_the_extended_form(Context& ctx) {
    struct Row {
        const wchar_t* full;
        const wchar_t* extended;
    };
    const Row rows[] = {
        {L"C:\\a\\b", L"\\\\?\\C:\\a\\b"},
        {L"z:\\x", L"\\\\?\\z:\\x"},
        {L"\\\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"},
        {L"\\\\?\\C:\\a", L"\\\\?\\C:\\a"},
        {L"\\\\.\\COM1", L"\\\\.\\COM1"},
        {L"relative\\a", L"relative\\a"},
    };
    for (const Row& row : rows)
        ctx.check(win32::extended_form(row.full) == row.extended, "extended form of " + win32::to_utf8(std::wstring_view(row.full)));

    const fs::path dir = ctx.temp_dir();
    ctx.check(win32::long_form(dir / "short.txt") == (dir / "short.txt").native(), "a short path is left as it is");
    fs::path deep = dir;
    for (int i = 0; i < 4; ++i) deep /= std::wstring(70, static_cast<wchar_t>(L'a' + i));
    const fs::path file = deep / L"client.dat";
    const std::wstring with_dots = (deep / L".." / deep.filename() / L"." / L"client.dat").native();
    const std::wstring made = win32::long_form(fs::path(with_dots));
    ctx.check(made == L"\\\\?\\" + file.native(), "a long path in the extended form, \".\" and \"..\" resolved: " +
                                                     win32::to_utf8(std::wstring_view(made)));
    std::wstring forward = file.native();
    std::replace(forward.begin(), forward.end(), L'\\', L'/');
    ctx.check(win32::long_form(fs::path(forward)) == L"\\\\?\\" + file.native(), "and with forward slashes");

    create_folders(deep);
    ctx.check(write_whole_file(file, "deep"), "a file " + std::to_string(file.native().size()) + " characters long is written");
    ctx.check(file_status(file).has_value() && file_status(file)->size == 4, "found");
    ctx.check(read_small_file(file, 100) == std::optional<std::string>("deep"), "read");
    atomic_replace(file, deep / L"moved.dat");
    ctx.check(read_small_file(deep / L"moved.dat", 100) == std::optional<std::string>("deep"), "and renamed");
    // What the system does with the plain form is noted, not checked: Windows refuses it unless the
    // machine lifts the limit, Wine may not.
    HANDLE plain = CreateFileW((deep / L"moved.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    ctx.note(plain == INVALID_HANDLE_VALUE ? "long paths: this system refuses the plain form of a 300-character path"
                                           : "long paths: this system opens the plain form of a 300-character path too");
    if (plain != INVALID_HANDLE_VALUE) CloseHandle(plain);
}

// Under Wine the drive Z: is this machine's root, so Z:\proc is a folder that refuses new files to
// every user, root included; no right or attribute Wine keeps for a folder refuses them.
void write_probe_and_user_folder(Context& ctx) {
    const fs::path dir = ctx.temp_dir();
    ctx.check(folder_accepts_writes(dir), "a temporary folder takes files");
    ctx.check(fs::directory_iterator(dir) == fs::directory_iterator(), "and the probe leaves nothing");
    ctx.check(!folder_accepts_writes(dir / "missing"), "a missing folder does not");
    const fs::path refusing = L"Z:\\proc\\self";
    if (fs::is_directory(refusing)) {
        ctx.check(!folder_accepts_writes(refusing), "Z:\\proc\\self does not");
    } else {
        ctx.note("write probe: no Z:\\proc here, only a missing folder was refused");
    }
    const std::optional<fs::path> state = user_state_dir();
    ctx.check(state && fs::is_directory(*state) && folder_accepts_writes(*state),
              "the user's state folder exists and takes files: " + (state ? path_to_utf8(*state) : "(none)"));
}

const Register cases({
    {"files: the write probe, and the user's own folder", write_probe_and_user_folder},
    {"files: status gives size and a 100 ns modification time", file_status_reads_size_and_time},
    {"files: atomic replace is all or nothing", atomic_replace_cases},
    {"files: appends land at the end, whole, from several threads", appends_land_at_the_end_whole},
    {"files: a private file is the owner's only", private_file_is_owner_only},
    {"files: desktop folder and executable path", desktop_and_executable},
    {"files: the name rule folds and refuses what Win32 does", name_rule_matches_win32},
    {"files: paths past 260 characters take the extended form", long_paths_take_the_extended_form},
});

}  // namespace
}  // namespace veyra::wtest
