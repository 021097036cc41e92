// A small test runner of our own for the programs that run under Wine, where GoogleTest would have
// to be cross-built first. Each test file registers a table of named cases; every case gets a
// Context to report failed checks on. The program's exit code is 0 only when no case failed, and
// its last line is exactly "N passed, N failed".
//
// Threads: cases run one after another on the main thread; Context is not thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace veyra::wtest {

class Context {
public:
    // Records a failure when `ok` is false; returns `ok` so that a case can stop early.
    bool check(bool ok, std::string_view what, const std::source_location& where = std::source_location::current());
    // Records a failure with a message made by the case (for values worth showing).
    void fail(std::string_view message, const std::source_location& where = std::source_location::current());

    // Something worth knowing that is not a failure, printed under the case's result.
    void note(std::string_view message) { notes_.emplace_back(message); }
    const std::vector<std::string>& notes() const { return notes_; }

    // A new empty folder for this case, removed when the case ends.
    std::filesystem::path temp_dir();
    // The folder of the test program, where the helper programs lie beside it.
    static std::filesystem::path program_dir();
    // Whether the tests run under Wine rather than Windows (Wine's ntdll names its version).
    static bool under_wine();

    bool failed() const { return !failures_.empty(); }
    const std::vector<std::string>& failures() const { return failures_; }
    void clean_up();

private:
    std::vector<std::string> failures_;
    std::vector<std::string> notes_;
    std::vector<std::filesystem::path> temp_dirs_;
};

struct Case {
    std::string name;
    std::function<void(Context&)> run;
};

// Adds cases to the program's table; used through a namespace-scope `Register` object per file.
struct Register {
    explicit Register(std::vector<Case> cases);
};

}  // namespace veyra::wtest

#define WCHECK(ctx, expr) (ctx).check(static_cast<bool>(expr), #expr)
