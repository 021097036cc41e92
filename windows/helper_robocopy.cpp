// A stand-in for robocopy, put first on the swapper's search path in the tests: the robocopy of
// Wine 8 is a stub that fails every copy with exit code 16, which would stop the script before
// its commit steps. This one copies SOURCE to TARGET with all subfolders and answers with
// robocopy's codes: 1 when files were copied, 0 when there was nothing, 16 on any failure.
// Options after the two folders are accepted and ignored.
#include <cstdio>
#include <filesystem>
#include <system_error>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 16;
    namespace fs = std::filesystem;
    const fs::path source = argv[1];
    const fs::path target = argv[2];
    std::error_code error;
    if (!fs::is_directory(source, error)) {
        std::fprintf(stderr, "robocopy stand-in: no folder %ls\n", source.c_str());
        return 16;
    }
    fs::create_directories(target, error);
    if (error) return 16;
    const bool any = !fs::is_empty(source, error);
    // File by file: libstdc++'s recursive copy fails on Windows when the target folder exists.
    for (auto entry = fs::recursive_directory_iterator(source, error); !error && entry != fs::end(entry);
         entry.increment(error)) {
        const fs::path to = target / fs::relative(entry->path(), source, error);
        if (error) break;
        if (entry->is_directory(error)) {
            fs::create_directories(to, error);
        } else {
            fs::copy_file(entry->path(), to, fs::copy_options::overwrite_existing, error);
        }
    }
    if (error) {
        std::fprintf(stderr, "robocopy stand-in: %s\n", error.message().c_str());
        return 16;
    }
    return any ? 1 : 0;
}
