// The failure the client update raises for its own checks (a status other than 200, a CRC or a
// signature that does not match, a path that would leave the client folder, a file that cannot be
// written). Its type name and text go unchanged into the log and the failure report.
//
// Threads: any.
#pragma once

#include <stdexcept>

namespace veyra::update {

class IOError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace veyra::update
