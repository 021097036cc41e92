/*
 * Keeps a small JSON record of an update target and its attempt count, and removes files or folder
 * trees without reporting failure. Reading goes through a size limit, an ASCII check and the
 * parser, then turns each field into its type; a failure at any stage gives the default Marker.
 * Clearing the marker uses the same quiet removal as whole folders.
 */
#include "selfupdate/marker.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

#include "base/json_text.hpp"
#include "platform/platform.hpp"

namespace veyra::selfupdate {

namespace {

// The size is checked before the buffer is allocated, and a read that yields fewer bytes than that
// size counts as a failure, so a half-read text never reaches the parser.
std::optional<std::string> read_small_file(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > MAX_MARKER_BYTES) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (static_cast<std::uintmax_t>(in.gcount()) != size) return std::nullopt;
    return text;
}

// A whole number written as text, with blanks around it and an optional sign.
std::optional<std::int64_t> whole_number_in(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // At most 18 digits, leading zeros included: the largest, 999999999999999999, still fits an
    // int64, so the loop below cannot overflow. For example, " -12 " loses its blanks and sign,
    // adds up to 12 and returns -12.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// nullopt when the value is not a count at all, which makes the whole marker unreadable.
std::optional<std::int64_t> attempts_of(const json::Value* value) {
    // A missing or falsy count is zero attempts, not an unreadable marker.
    if (value == nullptr || !json::truthy(*value)) return 0;
    if (const double* number = value->if_number()) {
        // Fractions are cut towards zero, so 2.9 counts as 2. The range test is written in the
        // positive so that NaN, which fails both comparisons, is refused too; converting such a
        // value to an integer would be undefined.
        const double cut = std::trunc(*number);
        constexpr double limit = 9.0e18;
        if (!(cut > -limit && cut < limit)) return std::nullopt;
        return static_cast<std::int64_t>(cut);
    }
    if (const std::string* text = value->if_string()) return whole_number_in(*text);
    return std::nullopt;
}

std::string target_of(const json::Value* value) {
    if (value == nullptr || !json::truthy(*value)) return {};
    if (const std::string* text = value->if_string()) return *text;
    // A target of another type is kept as its JSON text, so the attempts beside it still count.
    return json::write(*value);
}

}  // namespace

std::filesystem::path _marker_path(const std::filesystem::path& app) { return app / MARKER_NAME; }

Marker _read_marker(const std::filesystem::path& app) {
    try {
        const std::optional<std::string> text = read_small_file(_marker_path(app));
        if (!text) return {};
        // A single byte outside ASCII, even within a string, makes the whole marker read as none.
        if (std::any_of(text->begin(), text->end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            return {};
        const json::Value marker = json::parse(*text);
        if (marker.if_object() == nullptr) return {};
        const std::optional<std::int64_t> attempts = attempts_of(marker.find("attempts"));
        if (!attempts) return {};
        return Marker{target_of(marker.find("target")), *attempts};
    } catch (...) {
        return {};
    }
}

void _write_marker(const std::filesystem::path& app, std::string_view target, std::int64_t attempts) {
    try {
        const std::string text = json::write(json::Value(json::Object{
            {"target", json::Value(std::string(target))}, {"attempts", json::Value(static_cast<long long>(attempts))}}));
        platform::replace_file_contents(_marker_path(app), text);
    } catch (...) {
        // The count is a guard, not a duty: without it the next start simply counts from zero.
    }
}

void _clear_marker(const std::filesystem::path& app) { _rmtree_quieto(_marker_path(app)); }

void _rmtree_quieto(const std::filesystem::path& path) {
    std::error_code ec;
    // The status is that of the path itself, not of what it links to, so a link to a folder takes
    // the branch below and only the link goes.
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    if (ec || !std::filesystem::exists(status)) return;
    if (!std::filesystem::is_directory(status)) {
        std::filesystem::remove(path, ec);
        return;
    }
    // Item by item, deepest first, so that one file held open elsewhere keeps only itself and its
    // folders; a link inside is removed as a link, never followed.
    std::filesystem::recursive_directory_iterator it(path, std::filesystem::directory_options::skip_permission_denied, ec);
    // The paths are collected before anything is deleted, so the iterator never walks a tree that
    // is changing. It lists a folder ahead of its contents, hence the reverse loop: a, a/b, a/b/c
    // are removed as a/b/c, a/b, a. If listing stops on an error, what was collected is still
    // removed.
    std::vector<std::filesystem::path> items;
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) items.push_back(it->path());
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        std::error_code ignored;
        std::filesystem::remove(*item, ignored);
    }
    // The top folder is not among the items; this fails quietly when something inside has stayed.
    std::filesystem::remove(path, ec);
}

}  // namespace veyra::selfupdate
