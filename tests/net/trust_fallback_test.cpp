// Which failed transfers are worth a second try against the system's store.
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <string>

#include "net/trust_fallback.hpp"

namespace veyra::net {
namespace {

TEST(TrustFallbackChoice, OnlyAChainFailureIsTriedAgain) {
    struct Case {
        CURLcode code;
        long verify_result;
        bool retried;
    };
    const Case cases[] = {
        {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, true},
        {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, true},
        {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, true},
        // A name the certificate does not carry fails whoever vouches for it.
        {CURLE_PEER_FAILED_VERIFICATION, X509_V_OK, false},
        {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_HOSTNAME_MISMATCH, false},
        {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_IP_ADDRESS_MISMATCH, false},
        {CURLE_COULDNT_CONNECT, X509_V_OK, false},
        {CURLE_OPERATION_TIMEDOUT, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.verify_result));
        EXPECT_EQ(chain_not_verified(c.code, c.verify_result), c.retried);
    }
}

}  // namespace
}  // namespace veyra::net
