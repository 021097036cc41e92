// A stand-in for find, put first on the swapper's search path in the tests: Wine 8's find rejects
// /i. Understands `find [/i] "text"` on standard input: prints the lines holding the text and
// exits 0 when there was one, 1 when none.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>

namespace {

std::string folded(std::string text, bool ignore_case) {
    if (ignore_case)
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    bool ignore_case = false;
    std::string text;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "/i" || argument == "/I") {
            ignore_case = true;
        } else {
            text = argument;
        }
    }
    if (text.empty()) return 2;
    const std::string needle = folded(text, ignore_case);
    bool found = false;
    for (std::string line; std::getline(std::cin, line);) {
        if (folded(line, ignore_case).find(needle) == std::string::npos) continue;
        found = true;
        std::cout << line << '\n';
    }
    return found ? 0 : 1;
}
