/*
 * Writes whole files by filling a temporary neighbour and moving it into place, and reads small
 * ones back. write_if_changed joins the two: it reads the current content and calls
 * write_replacing only when the bytes differ. A failed write or move removes the temporary and
 * throws PublishError.
 */
#include "output_file.hpp"

#include <fstream>
#include <system_error>

#include "file_digest.hpp"
#include "platform/platform.hpp"

namespace veyra::release {

std::filesystem::path temporary_beside(const std::filesystem::path& file) {
    std::filesystem::path temporary = file;
    // Appends to the name itself, where /= would add a folder level: "a.json" becomes "a.json.tmp"
    // in the same folder.
    temporary += ".tmp";
    return temporary;
}

void write_replacing(const std::filesystem::path& file, std::string_view bytes) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) throw PublishError("cannot create " + platform::path_to_utf8(file.parent_path()) + ": " + ec.message());
    const std::filesystem::path temporary = temporary_beside(file);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed before the move, and before the test, so that errors from the final flush count
        // too.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            throw PublishError("cannot write " + platform::path_to_utf8(temporary));
        }
    }
    try {
        platform::atomic_replace(temporary, file);
    } catch (const std::system_error& failure) {
        std::filesystem::remove(temporary, ec);
        throw PublishError("cannot replace " + platform::path_to_utf8(file) + ": " + failure.what());
    }
}

Written write_if_changed(const std::filesystem::path& file, std::string_view bytes) {
    // The new size serves as the limit: a larger file cannot be equal, so it is not read.
    const std::optional<std::string> current = read_small_file(file, bytes.size());
    if (current && *current == bytes) return Written::Unchanged;
    write_replacing(file, bytes);
    return Written::Changed;
}

std::optional<std::string> read_small_file(const std::filesystem::path& file, std::uintmax_t limit) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > limit) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
    return bytes;
}

}  // namespace veyra::release
