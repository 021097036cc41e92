// Conversions and text the Win32 bodies build for the system: UTF-8 and UTF-16, the child's
// command line, the environment block and the environment copied from the process.
#include <windows.h>

#include <shellapi.h>

#include "platform/platform.hpp"
#include "platform/win32/command_line.hpp"
#include "platform/win32/environment_block.hpp"
#include "platform/win32/wide.hpp"
#include "test_runner.hpp"
#include "wtest_support.hpp"

namespace veyra::wtest {
namespace {

using namespace veyra::platform;

// Each row is checked three ways: to UTF-16, back to UTF-8, and through a filesystem path. Testing
// both directions against fixed values keeps two matching mistakes from cancelling out in a round
// trip.
void utf8_and_wide(Context& ctx) {
    struct Row {
        std::string utf8;
        std::wstring wide;
    };
    // The expected UTF-8 is spelled as byte escapes, so it does not hang on the source file's
    // encoding. The game pad row is four bytes in UTF-8 and two wchar_t units in UTF-16.
    const Row rows[] = {
        {"", L""},
        {"plain.exe", L"plain.exe"},
        {"a\xc3\xa7\xc3\xa3o", L"a\u00e7\u00e3o"},
        {"\xf0\x9f\x8e\xae game", L"\U0001F3AE game"},  // outside the BMP: a surrogate pair
    };
    for (const Row& row : rows) {
        ctx.check(win32::to_wide(row.utf8) == row.wide, "to_wide of " + row.utf8);
        ctx.check(win32::to_utf8(std::wstring_view(row.wide)) == row.utf8, "to_utf8 back to " + row.utf8);
        ctx.check(path_to_utf8(path_from_utf8(row.utf8)) == row.utf8, "path round trip of " + row.utf8);
    }
    // A stray continuation byte must come out as U+FFFD, not cut the rest of the name off.
    ctx.check(win32::to_wide("a\x80z") == L"a\uFFFDz", "ill-formed byte becomes U+FFFD");
}

// What the child's runtime splits the line back into must be exactly the arguments given.
void command_line_splits_back(Context& ctx) {
    const std::vector<std::vector<std::wstring>> rows = {
        {L"plain"},
        {L"with space", L""},
        {L"quote\"inside", L"trailing\\", L"C:\\dir with space\\"},
        {L"a\\\\\"b", L"\\\\server\\share", L"tab\there"},
        {L"C:\\a,b", L"a;b", L"a=b", L"A^B", L"V&C(1)"},
    };
    for (const auto& arguments : rows) {
        const std::wstring line = win32::command_line(L"C:\\Program Files\\Veyra 2\\Veyra 2.exe", arguments);
        int count = 0;
        // The system's own splitter is the judge here, so the quoting is not tested against a
        // second copy of the same rules. It returns one block holding the pointers and the
        // strings, which the single LocalFree below releases.
        LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
        if (!ctx.check(split != nullptr, "CommandLineToArgvW accepted the line")) continue;
        // Entry 0 is the program, so the arguments start at 1. For {L"with space", L""} count must
        // be 3: an empty argument that was not quoted would vanish and make the vectors differ in
        // length.
        std::vector<std::wstring> back(split + 1, split + count);
        ctx.check(std::wstring(split[0]) == L"C:\\Program Files\\Veyra 2\\Veyra 2.exe", "program name intact");
        ctx.check(back == arguments, "arguments split back from: " + narrow(line));
        // What cmd would split or act on stays between quotes.
        for (const std::wstring& argument : arguments) {
            // Looking for the bare argument between quotes works because the arguments with these
            // characters hold no quote or trailing backslash that would need escaping. A new row
            // that mixes both would need another check.
            if (argument.find_first_of(L",;=^&()") != std::wstring::npos)
                ctx.check(line.find(L"\"" + argument + L"\"") != std::wstring::npos, "quoted: " + narrow(argument));
        }
        LocalFree(split);
    }
}

void environment_block_layout(Context& ctx) {
    // The explicit length 3 keeps the NUL inside the value; from the bare literal the string would
    // be just "x" and the entry would look valid.
    const Environment input = {{"b", "2"}, {"A", "1"}, {"", "nameless"}, {"NUL", std::string("x\0y", 3)},
                               {"Path", "C:\\x"}, {"c", "\xc3\xa9"}};
    const std::wstring block = win32::environment_block(input);
    // Joined piece by piece because a wide string made from one literal would stop at its first
    // NUL. A plain code-unit sort would give A, Path, b, c; ignoring case gives A, b, c, Path.
    const std::wstring expected = std::wstring(L"A=1") + L'\0' + L"b=2" + L'\0' + L"c=\u00e9" + L'\0' +
                                  L"Path=C:\\x" + L'\0' + L'\0';
    ctx.check(block == expected, "sorted without regard to case, bad entries dropped, two NULs at the end");
    ctx.check(win32::environment_block({}) == std::wstring(2, L'\0'), "an empty block is two NULs");
}

void with_variable_matches_names_without_case(Context& ctx) {
    const Environment env = {{"Path", "a"}, {"OTHER", "o"}, {"PATH", "b"}};
    const Environment replaced = with_variable(env, "PATH", "new");
    ctx.check(replaced == Environment{{"Path", "new"}, {"OTHER", "o"}}, "first spelling replaced, others gone");
    // This starts again from env, not from replaced: its three entries stay, both spellings of
    // Path included, and the new one makes four.
    const Environment added = with_variable(env, "VEYRA2_LAUNCHER", "1");
    ctx.check(added.size() == 4 && added.back() == std::pair<std::string, std::string>{"VEYRA2_LAUNCHER", "1"},
              "a new name is appended");
}

void current_environment_reads_the_process(Context& ctx) {
    SetEnvironmentVariableW(L"VEYRA2_WT_PROBE", L"caf\u00e9=1");
    const Environment env = current_environment();
    bool found = false;
    for (const auto& [name, value] : env) {
        if (name == "VEYRA2_WT_PROBE") found = value == "caf\xc3\xa9=1";
    }
    ctx.check(found, "a variable set in the process appears, value with '=' and UTF-8 intact");
    // A null value removes the variable, so that later cases in this same process do not inherit
    // it.
    SetEnvironmentVariableW(L"VEYRA2_WT_PROBE", nullptr);
}

// The client root and the endpoints come from here: a value outside the ANSI code page must arrive
// whole, a long one must not be cut, and set-but-empty differs from unset.
void environment_variable_reads_utf16(Context& ctx) {
    SetEnvironmentVariableW(L"VEYRA2_WT_ROOT", L"C:\\Jogos S\u00e3o \u00c7\\\u6e38\u620f \U0001F3AE");
    ctx.check(environment_variable("VEYRA2_WT_ROOT") ==
                  std::optional<std::string>("C:\\Jogos S\xc3\xa3o \xc3\x87\\\xe6\xb8\xb8\xe6\x88\x8f \xf0\x9f\x8e\xae"),
              "a non-ASCII value arrives as UTF-8");
    // Each U+00E7 takes two bytes in UTF-8, so 5000 characters must come back as 10000 bytes. A
    // read cut at a fixed buffer would give a smaller size.
    const std::wstring long_value(5000, L'\u00e7');
    SetEnvironmentVariableW(L"VEYRA2_WT_ROOT", long_value.c_str());
    const std::optional<std::string> long_read = environment_variable("VEYRA2_WT_ROOT");
    ctx.check(long_read && long_read->size() == 10000, "a value longer than the first buffer is read whole");
    // GetEnvironmentVariableW returns 0 both for an empty value and for a missing one, and only
    // the last error tells them apart. The two checks below hold that distinction.
    SetEnvironmentVariableW(L"VEYRA2_WT_ROOT", L"");
    ctx.check(environment_variable("VEYRA2_WT_ROOT") == std::optional<std::string>(""), "set and empty is empty");
    SetEnvironmentVariableW(L"VEYRA2_WT_ROOT", nullptr);
    ctx.check(!environment_variable("VEYRA2_WT_ROOT").has_value(), "unset is nothing");
}

// A namespace-scope object is built during static initialisation, which is how the table is handed
// over without main naming this file.
const Register cases({
    {"text: UTF-8 and UTF-16 convert both ways", utf8_and_wide},
    {"text: a command line splits back into the same arguments", command_line_splits_back},
    {"text: the environment block is sorted and terminated", environment_block_layout},
    {"text: with_variable compares names without regard to case", with_variable_matches_names_without_case},
    {"text: current_environment copies the process environment", current_environment_reads_the_process},
    {"text: environment_variable reads UTF-16 values whole", environment_variable_reads_utf16},
});

}  // namespace
}  // namespace veyra::wtest
