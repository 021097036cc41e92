// Built on atomic_replace, the same on every system.
#include <system_error>

#include "platform/platform.hpp"

namespace veyra::platform {

void replace_file_contents(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temporary = path;
    // Appends to the name without a separator, "a.json" giving "a.json.tmp", so the temporary
    // stays in the target's folder.
    temporary += ".tmp";
    try {
        if (!write_whole_file(temporary, bytes)) {
            throw std::system_error(std::make_error_code(std::errc::io_error), "cannot write " + path_to_utf8(temporary));
        }
        atomic_replace(temporary, path);
    } catch (...) {
        // remove_file is noexcept, so the first error is the one rethrown.
        remove_file(temporary);
        throw;
    }
}

}  // namespace veyra::platform
