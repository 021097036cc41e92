/*
 * Turns a request path into a real file under the site root and picks a media type for it.
 * resolve_site_file vets the text, rebuilds the path from the root piece by piece, then lets the
 * file system resolve links before it checks where the result lies. content_type_for looks at the
 * text alone, so it needs no file.
 */
#include "site_files.hpp"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

namespace veyra::devserver {

namespace {

// Compares whole path components, not characters: /srv/site-old is not inside /srv/site, though
// the text starts the same.
bool is_inside(const std::filesystem::path& root, const std::filesystem::path& path) {
    return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::optional<std::filesystem::path> resolve_site_file(const std::filesystem::path& site_root,
                                                       std::string_view request_path) {
    if (request_path.empty() || request_path.front() != '/') return std::nullopt;
    if (request_path.find('\0') != std::string_view::npos || request_path.find('\\') != std::string_view::npos) {
        return std::nullopt;
    }
    std::filesystem::path candidate = site_root;
    // Starting after the leading slash keeps each piece relative; appending an absolute path would
    // replace the root. For "/img/a.png" the pieces are "img" and "a.png". Empty pieces are
    // dropped, so doubled and trailing slashes change nothing.
    std::size_t start = 1;
    while (start <= request_path.size()) {
        std::size_t end = request_path.find('/', start);
        if (end == std::string_view::npos) end = request_path.size();
        const std::string_view piece = request_path.substr(start, end - start);
        if (piece == "..") return std::nullopt;
        if (!piece.empty() && piece != ".") candidate /= std::filesystem::path(std::string(piece));
        start = end + 1;
    }

    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(candidate, error);
    // The check must follow canonical, since only the resolved path shows where a link leads.
    if (error || !is_inside(site_root, real)) return std::nullopt;
    if (!std::filesystem::is_regular_file(real, error) || error) return std::nullopt;
    return real;
}

std::string content_type_for(std::string_view request_path) {
    const std::size_t slash = request_path.rfind('/');
    // Only the last name is searched for a dot: "/v1.2/feed" has no extension.
    const std::string_view name = slash == std::string_view::npos ? request_path : request_path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        const bool at_top = slash == 0 || slash == std::string_view::npos;
        return at_top ? "application/json" : "application/octet-stream";
    }
    std::string extension;
    for (char c : name.substr(dot + 1)) extension += lower(c);

    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> types{{
        {"json", "application/json"},
        {"php", "application/json"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"webp", "image/webp"},
        {"gif", "image/gif"},
        {"zip", "application/zip"},
        {"html", "text/html; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},
        {"css", "text/css"},
        {"js", "text/javascript"},
        {"pem", "application/x-pem-file"},
    }};
    for (const auto& [known, type] : types) {
        if (extension == known) return std::string(type);
    }
    return "application/octet-stream";
}

}  // namespace veyra::devserver
