/*
 * Turns a base address and a manifest path into the host, port and target of one HTTPS request,
 * plus a separate address for the log. The base is first cut into views, and the request is then
 * assembled from copies of them, with the file path and version percent-encoded. Nothing is shared
 * between calls.
 */
#include "update/file_request.hpp"

#include <charconv>

#include "net/failure.hpp"
#include "update/local_path.hpp"

namespace veyra::update {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-' || c == '~' || c == '/';
}

// Views into the caller's base address, valid only while that text lives; file_request copies what
// it keeps.
struct BaseParts {
    std::string_view scheme;
    std::string_view host_port;  // without user information
    std::string_view host;
    std::string_view path;
    int port = 443;
};

BaseParts split_base(std::string_view base) {
    BaseParts parts;
    std::string_view rest = base;
    if (const std::size_t colon = rest.find("://"); colon != std::string_view::npos) {
        parts.scheme = rest.substr(0, colon);
        rest.remove_prefix(colon + 3);
    }
    // The authority is cut off first, so an "@" or ":" in the path is never taken for user
    // information or a port.
    const std::size_t authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    // substr throws when it starts past the end, so a base with nothing after the host needs its
    // own case.
    rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
    // Credentials in the base address would otherwise end up in the log.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    parts.host_port = authority;

    std::string_view port_text;
    // An IPv6 address has colons of its own; only one right after "]" starts the port.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) throw net::ConnectionError("invalid host in " + std::string(base));
        parts.host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') throw net::ConnectionError("invalid host in " + std::string(base));
            port_text = after.substr(1);
        }
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        parts.host = authority.substr(0, colon);
        port_text = authority.substr(colon + 1);
    } else {
        parts.host = authority;
    }
    if (parts.host.empty() || parts.host == "[]") throw net::ConnectionError("no host in " + std::string(base));
    // "cdn:" with nothing after the colon keeps 443.
    if (!port_text.empty()) {
        int port = 0;
        const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
        // The end check refuses "80x", which from_chars would read as 80.
        if (error != std::errc() || end != port_text.data() + port_text.size() || port < 1 || port > 65535) {
            throw net::ConnectionError("invalid port in " + std::string(base));
        }
        parts.port = port;
    }
    parts.path = rest.substr(0, rest.find_first_of("?#"));
    return parts;
}

}  // namespace

std::string FileRequest::url() const { return "https://" + host + ":" + std::to_string(port) + target; }

std::string percent_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // A plain char may be negative, and its shifted value would then index outside HEX; byte
        // 0xC3 becomes "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += HEX[c >> 4U];
            out += HEX[c & 0xFU];
        }
    }
    return out;
}

FileRequest file_request(std::string_view base, std::string_view rel, std::string_view want) {
    const BaseParts parts = split_base(base);
    std::string_view path = parts.path;
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    FileRequest request;
    request.host = std::string(parts.host);
    request.port = parts.port;
    // "/files/" and "//a b.txt" give "/files/a%20b.txt"; the base's own path is copied without
    // encoding.
    request.target = std::string(path) + "/" + percent_encode(without_leading_slashes(rel));
    if (!want.empty()) request.target += "?v=" + percent_encode(want);
    request.logged_address = std::string(parts.scheme.empty() ? "https" : parts.scheme) + "://" +
                             std::string(parts.host_port) + request.target;
    return request;
}

}  // namespace veyra::update
