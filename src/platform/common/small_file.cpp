// Built on FileReader, the same on every system.
#include "platform/platform.hpp"

namespace veyra::platform {

std::optional<std::string> read_small_file(const std::filesystem::path& path, std::uintmax_t max_bytes) {
    FileReader reader(path);
    if (!reader.is_open()) return std::nullopt;
    std::string text;
    char piece[16384];
    for (;;) {
        const std::optional<std::size_t> got = reader.read(piece, sizeof piece);
        if (!got) return std::nullopt;
        if (*got == 0) return text;
        // The text never outgrows max_bytes, so the subtraction cannot wrap. With a limit of 20000
        // and 16384 bytes held, a piece of 3617 is refused.
        if (*got > max_bytes - text.size()) return std::nullopt;
        text.append(piece, *got);
    }
}

}  // namespace veyra::platform
