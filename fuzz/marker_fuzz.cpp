// The self-update's marker file as it is read beside the executable: lenient, never throwing,
// and what it reads survives being written and read back.
//
// Threads: libFuzzer's one thread.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz_temp_dir.hpp"
#include "selfupdate/marker.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace selfupdate = veyra::selfupdate;
    const std::filesystem::path& app = veyra::fuzz::temp_dir();
    {
        std::ofstream out(selfupdate::_marker_path(app), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) std::abort();
    }
    const selfupdate::Marker read = selfupdate::_read_marker(app);
    if (size == 0 && read != selfupdate::Marker{}) std::abort();
    selfupdate::_write_marker(app, read.target, read.attempts);
    if (selfupdate::_read_marker(app) != read) std::abort();
    selfupdate::_clear_marker(app);
    return 0;
}
