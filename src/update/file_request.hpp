// The address of one client file on the update server, built from the manifest's base address.
//
// Threads: any.
#pragma once

#include <string>
#include <string_view>

namespace veyra::update {

struct FileRequest {
    std::string host;    // as written in the base address; IPv6 keeps its brackets
    int port = 443;      // the base address's port, 443 when it names none
    std::string target;  // path and query, percent-encoded
    // What the log shows: the base address's own scheme and host, then the target.
    std::string logged_address;

    // Where the connection goes: always HTTPS.
    [[nodiscard]] std::string url() const;
};

// Every byte other than ASCII letters, digits, "_", ".", "-", "~" and "/" as "%XX".
std::string percent_encode(std::string_view text);

// Throws net::ConnectionError when the base address has no host or a port that is not a number
// from 1 to 65535.
FileRequest file_request(std::string_view base, std::string_view rel, std::string_view want);

}  // namespace veyra::update
