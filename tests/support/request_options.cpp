/*
 * Builds request options whose TLS context comes from the test CA's certificate file, making that
 * CA on first use.
 */
#include "support/request_options.hpp"

#include "support/test_ca.hpp"

namespace veyra::testing {

net::RequestOptions trusting_test_ca(std::chrono::milliseconds timeout) {
    net::RequestOptions options;
    options.timeout = timeout;
    options.tls = net::tls_context_from(test_ca().ca_certificate);
    options.user_agent = TEST_USER_AGENT;
    return options;
}

}  // namespace veyra::testing
