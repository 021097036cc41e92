#include "update/local_path.hpp"

#include <string>

#include "platform/platform.hpp"
#include "update/launcher_files.hpp"
#include "update/update_failure.hpp"

namespace veyra::update {

std::string_view without_leading_slashes(std::string_view rel) {
    const std::size_t first = rel.find_first_not_of('/');
    return first == std::string_view::npos ? std::string_view() : rel.substr(first);
}

std::filesystem::path local_relative(std::string_view rel, platform::NameRule rule) {
    const std::string_view rest = without_leading_slashes(rel);
    const auto refuse = [rel] { throw IOError("caminho fora da pasta do cliente: " + std::string(rel)); };
    if (rest.empty() || rest.find('\0') != std::string_view::npos) refuse();
    std::size_t start = 0;
    while (true) {
        const std::size_t end = rest.find('/', start);
        const std::string_view piece = rest.substr(start, end == std::string_view::npos ? end : end - start);
        if (piece.empty() || piece == "." || piece == ".." || piece.find_first_of("\\:") != std::string_view::npos ||
            platform::refused_piece(piece, rule)) {
            refuse();
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // A download would write over the launcher's own state, or plant a ".part" another download
    // continues from.
    if (names_launcher_file(rest)) throw IOError("arquivo do proprio launcher no manifesto: " + std::string(rel));
    // Every piece is a plain name now, so "/" joins them on every system; one path is built, not
    // one per piece, because the scan maps every file of the manifest.
    std::filesystem::path relative = platform::path_from_utf8(rest);
    relative.make_preferred();
    return relative;
}

std::filesystem::path rel_to_local(const std::filesystem::path& root, std::string_view rel, platform::NameRule rule) {
    return root / local_relative(rel, rule);
}

}  // namespace veyra::update
