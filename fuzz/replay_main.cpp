// Replays corpus files through a fuzz target without libFuzzer: each argument is a file or a
// folder whose files (not recursively, in name order) are fed to LLVMFuzzerTestOneInput one by
// one. A finding aborts the process, as it would under the fuzzer; a file that cannot be read is
// a failure too, so that a broken corpus is noticed.
//
// Threads: the main thread only.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Optional, as under libFuzzer: a target that has one gets it called once before any input.
extern "C" [[gnu::weak]] int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// Seeds are small by design; anything larger is not a seed.
constexpr std::uintmax_t MAX_SEED_BYTES = 16U << 20U;

bool replay(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > MAX_SEED_BYTES) {
        std::fprintf(stderr, "cannot replay %s\n", file.c_str());
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    // A copy of exactly the file's size, so that a read past the end is caught under ASan.
    std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
    static std::uint8_t none = 0;  // libFuzzer never passes a null pointer, even for no bytes
    LLVMFuzzerTestOneInput(exact.empty() ? &none : exact.data(), exact.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    std::size_t replayed = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path given = argv[i];
        std::vector<std::filesystem::path> files;
        std::error_code error;
        if (std::filesystem::is_directory(given, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(given, error)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(given);
        }
        if (error || files.empty()) {
            std::fprintf(stderr, "nothing to replay in %s\n", given.c_str());
            ok = false;
        }
        for (const auto& file : files) {
            if (!replay(file)) {
                ok = false;
                continue;
            }
            ++replayed;
        }
    }
    std::printf("replayed %zu inputs\n", replayed);
    return ok && replayed > 0 ? 0 : 1;
}
