// The failures the request helpers raise. Their type name and message text go unchanged into the
// log and into failure reports, so the names are chosen to read well there.
//
// Threads: any.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "base/json_text.hpp"

namespace veyra::net {

// The address cannot be used, the host cannot be resolved or reached, TLS cannot be set up.
class ConnectionError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The server's certificate was not accepted. The text always holds "CERTIFICATE_VERIFY_FAILED".
class CertificateError : public ConnectionError {
    using ConnectionError::ConnectionError;
};

// Connecting, or one read or write, took longer than the time limit.
class TimeoutError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The final reply's status lies outside 200 to 299, or a redirect cannot be followed.
class HTTPError : public std::runtime_error {
public:
    HTTPError(long status, const std::string& what) : std::runtime_error(what), status_(status) {}
    [[nodiscard]] long status() const { return status_; }

private:
    long status_;
};

// The reply body is larger than the helper accepts.
class ReplyTooLarge : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The body is not valid UTF-8 or not valid JSON (raised by the JSON reader below the network).
using JSONDecodeError = json::JSONDecodeError;

// The unqualified type name of a failure, e.g. "TimeoutError" or "bad_alloc".
std::string failure_type_name(const std::exception& failure);

}  // namespace veyra::net
