// The libcurl callbacks that tell a TransferPace (net/http.hpp) what its body byte counts miss:
// the connection being ready (new or reused, TLS done) and each header line received, so that the
// time limit bounds each step of an exchange rather than everything before the body together. For
// every piece of code that drives curl handles of its own.
//
// Threads: the transfer's own, inside curl_easy_perform.
#pragma once

#include <curl/curl.h>

#include <cstddef>

#include "net/http.hpp"

namespace veyra::net {

// Tells `pace` whenever a connection of `handle` is ready for a request. The pointer is kept by
// the handle: set it again for each transfer whose pace lives elsewhere.
void pace_connection_setup(CURL* handle, TransferPace* pace);

// A CURLOPT_HEADERFUNCTION whose data is the transfer's TransferPace, for transfers that read no
// header themselves.
std::size_t pace_on_header(char* data, std::size_t size, std::size_t count, void* pace);

}  // namespace veyra::net
