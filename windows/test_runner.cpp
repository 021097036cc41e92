/*
 * Runs the registered cases one after another in a single process and turns their outcome into
 * printed lines and an exit code. Register objects fill a shared table during static
 * initialisation, and main then walks it, giving each selected case its own Context. A failed
 * check is recorded there, not thrown, so a case goes on unless it returns by itself. Its
 * temporary folders are removed before its result is printed.
 */
#include "test_runner.hpp"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <system_error>

namespace veyra::wtest {

namespace {

// Being local to the function, the vector is built on first use, so a Register in another source
// file can append whatever order the files are initialised in.
std::vector<Case>& table() {
    static std::vector<Case> cases;
    return cases;
}

std::string location(const std::source_location& where) {
    const std::string file = std::filesystem::path(where.file_name()).filename().string();
    return file + ":" + std::to_string(where.line()) + ": ";
}

// A case runs if its name contains at least one argument, case-sensitively: "process:" picks the
// two cases of that group, while "process" also picks the swapper case that waits for every
// process.
bool selected(const std::string& name, int argc, char** argv) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i) {
        if (name.find(argv[i]) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

Register::Register(std::vector<Case> cases) {
    for (Case& entry : cases) table().push_back(std::move(entry));
}

// Handing ok back lets a case stop early when later steps depend on this one.
bool Context::check(bool ok, std::string_view what, const std::source_location& where) {
    if (!ok) failures_.push_back(location(where) + "check failed: " + std::string(what));
    return ok;
}

void Context::fail(std::string_view message, const std::source_location& where) {
    failures_.push_back(location(where) + std::string(message));
}

std::filesystem::path Context::program_dir() {
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return std::filesystem::path(buffer).parent_path();
}

bool Context::under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::filesystem::path Context::temp_dir() {
    // The counter is shared by all contexts, so every call gets a new numbered folder, even within
    // one case.
    static unsigned serial = 0;
    // Wine hands out the same process ids run after run; the start time keeps runs apart.
    static const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                       ("veyra2-wtest-" + std::to_string(GetCurrentProcessId()) + "-" +
                                        std::to_string(GetTickCount64()));
    const std::filesystem::path dir = base / std::to_string(++serial);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    temp_dirs_.push_back(dir);
    return dir;
}

void Context::clean_up() {
    for (const auto& dir : temp_dirs_) {
        // Errors are swallowed because main calls this outside its try block, where an exception
        // from a file still in use would end the whole run.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    temp_dirs_.clear();
}

}  // namespace veyra::wtest

int main(int argc, char** argv) {
    using namespace veyra::wtest;
    int passed = 0;
    int failed = 0;
    for (const Case& entry : table()) {
        if (!selected(entry.name, argc, argv)) continue;
        Context context;
        try {
            entry.run(context);
        } catch (const std::exception& error) {
            context.fail(std::string("exception: ") + error.what());
        } catch (...) {
            context.fail("unknown exception");
        }
        context.clean_up();
        if (context.failed()) {
            ++failed;
            std::printf("FAIL %s\n", entry.name.c_str());
            for (const std::string& line : context.failures()) std::printf("    %s\n", line.c_str());
        } else {
            ++passed;
            std::printf("ok   %s\n", entry.name.c_str());
        }
        for (const std::string& line : context.notes()) std::printf("    note: %s\n", line.c_str());
        // Flushing per case keeps the results so far if a later case crashes or hangs.
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
