/*
 * Picks the exception from libcurl's result code together with flags the transfer's callbacks left
 * in the outcome, because one code can have several causes.
 */
#include "net/curl_failure.hpp"

#include <string>

#include "net/failure.hpp"

namespace veyra::net {

[[noreturn]] void raise_transfer_failure(CURLcode code, const TransferOutcome& outcome, const char* detail) {
    const std::string what = std::string(curl_easy_strerror(code)) + (*detail != '\0' ? std::string(": ") + detail : "");
    // An abort counts as a timeout only when the outcome records a stall; one without it ends as a
    // ConnectionError.
    if (code == CURLE_OPERATION_TIMEDOUT || (code == CURLE_ABORTED_BY_CALLBACK && outcome.stalled)) {
        throw TimeoutError("timed out: " + what);
    }
    if (code == CURLE_WRITE_ERROR && outcome.too_large) {
        throw ReplyTooLarge("reply larger than " + std::to_string(outcome.limit) + " bytes");
    }
    if (code == CURLE_PEER_FAILED_VERIFICATION) {
        throw CertificateError("[SSL: CERTIFICATE_VERIFY_FAILED] certificate verify failed: " + what);
    }
    throw ConnectionError(what);
}

}  // namespace veyra::net
