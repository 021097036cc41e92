// X.509 certificates for servers on 127.0.0.1: an authority and the server certificates it signs,
// made with OpenSSL. The dev server keeps one authority for its users; the tests make theirs anew.
//
// Threads: any; nothing here is shared.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace veyra::certificates {

struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Certificate = std::unique_ptr<X509, X509Free>;
using PrivateKey = std::unique_ptr<EVP_PKEY, KeyFree>;

class CertificateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Role {
    Authority,  // self-signed, signs server certificates only
    Server,     // for TLS servers on IP 127.0.0.1 and DNS localhost
};

struct Subject {
    std::string organisation;
    std::string common_name;
    // From a day before now (a clock a little off still accepts it) to this long after now.
    long valid_seconds = 0;
};

PrivateKey new_key();
// A certificate for `subject_key`, signed by `issuer_key`; a null `issuer` makes it self-signed.
// Every certificate gets a random serial, as a real authority's would.
Certificate new_certificate(Role role, const Subject& subject, EVP_PKEY* subject_key, X509* issuer,
                            EVP_PKEY* issuer_key);

std::string pem_of(X509* cert);
std::string pem_of(EVP_PKEY* key);

// Throws CertificateError with `what` and OpenSSL's first queued reason.
[[noreturn]] void fail(const std::string& what);

}  // namespace veyra::certificates
