#include "platform/win32/command_line.hpp"

namespace veyra::platform::win32 {

namespace {

// The runtime reads the program name up to the next space, or inside quotes up to the closing
// quote, with no backslash escapes; a Windows path cannot contain a quote, so quoting suffices.
void append_program(std::wstring& line, std::wstring_view program) {
    if (!program.empty() && program.find_first_of(L" \t") == std::wstring_view::npos) {
        line += program;
        return;
    }
    line += L'"';
    line += program;
    line += L'"';
}

// Backslashes are literal except in a run that ends at a quote: there 2n of them mean n, and an
// odd one escapes the quote. So a run is doubled only before an inner quote or before the quote
// that closes the argument, and every other backslash is copied as it is.
// An argument holding a character the command interpreter treats specially, its word separators
// ",", ";" and "=" among them, is quoted too: the runtime's parser drops the quotes again, and cmd
// leaves what is inside them alone.
void append_argument(std::wstring& line, std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"&()<>^|,;=") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& arguments) {
    std::wstring line;
    append_program(line, program);
    for (const std::wstring& argument : arguments) {
        line += L' ';
        append_argument(line, argument);
    }
    return line;
}

}  // namespace veyra::platform::win32
