// Certificate authorities made at test time with OpenSSL, each with a server certificate for
// 127.0.0.1 and localhost. They are made once per process, on first use from any thread, and
// their files stay in a temporary folder until the process ends.
#pragma once

#include <filesystem>

namespace veyra::testing {

struct CertificateFiles {
    // The CA's own certificate: the bundle a client trusts.
    std::filesystem::path ca_certificate;
    // Signed by that CA; names IP 127.0.0.1 and DNS localhost.
    std::filesystem::path server_certificate;
    // The server certificate's private key, unencrypted.
    std::filesystem::path server_key;
};

// The authority the tests' clients trust.
const CertificateFiles& test_ca();

// An unrelated authority: a client that trusts only test_ca() must refuse its server certificate.
const CertificateFiles& unknown_ca();

}  // namespace veyra::testing
