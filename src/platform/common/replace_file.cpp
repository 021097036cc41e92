// Built on atomic_replace, the same on every system.
#include <fstream>
#include <system_error>

#include "platform/platform.hpp"

namespace veyra::platform {

void replace_file_contents(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    try {
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.close();
            if (!out) {
                throw std::system_error(std::make_error_code(std::errc::io_error),
                                        "cannot write " + path_to_utf8(temporary));
            }
        }
        atomic_replace(temporary, path);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

}  // namespace veyra::platform
