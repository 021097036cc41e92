/*
 * Passes two libcurl events, a connection made ready and a header line received, on to
 * TransferPace::heard, which restarts the inactivity clock.
 */
#include "net/curl_pace.hpp"

namespace veyra::net {

namespace {

int on_connection_ready(void* pace, char* /*primary_ip*/, char* /*local_ip*/, int /*primary_port*/,
                        int /*local_port*/) {
    static_cast<TransferPace*>(pace)->heard();
    return CURL_PREREQFUNC_OK;
}

}  // namespace

void pace_connection_setup(CURL* handle, TransferPace* pace) {
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, on_connection_ready);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, pace);
}

std::size_t pace_on_header(char* /*data*/, std::size_t size, std::size_t count, void* pace) {
    static_cast<TransferPace*>(pace)->heard();
    // Any other count would make libcurl end the transfer with a write error.
    return size * count;
}

}  // namespace veyra::net
