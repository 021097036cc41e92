// Turns a failed libcurl transfer into the launcher's failure types (net/failure.hpp), for every
// piece of code that drives curl handles of its own.
//
// Threads: any.
#pragma once

#include <curl/curl.h>

#include <cstddef>

namespace veyra::net {

struct TransferOutcome {
    bool stalled = false;    // the read/write time limit ran out
    bool too_large = false;  // the body passed `limit`
    std::size_t limit = 0;
};

[[noreturn]] void raise_transfer_failure(CURLcode code, const TransferOutcome& outcome, const char* detail);

}  // namespace veyra::net
