/*
 * Builds and signs X.509 certificates through OpenSSL and turns certificates and keys into PEM
 * text. A caller makes a key with new_key, passes it to new_certificate together with the signer's
 * certificate and key, and writes the results out with pem_of. Failed OpenSSL calls end in fail,
 * which throws, and the unique_ptr owners free what was built so far.
 */
#include "certificates.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace veyra::certificates {

namespace {

constexpr long valid_before_now_seconds = 24L * 60 * 60;
constexpr int serial_bits = 64;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ExtensionFree {
    void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};
struct BignumFree {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

// The context lets values such as "hash" and "keyid:always" be worked out from the two
// certificates. X509_add_ext stores a copy, so this function still frees its own.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionFree> ext(X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) fail(std::string("adding extension ") + OBJ_nid2sn(nid));
}

std::string bio_text(BIO* bio) {
    char* data = nullptr;
    // The pointer leads into the BIO's own memory, so the text is copied out before the BIO is
    // freed.
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

}  // namespace

void fail(const std::string& what) {
    char text[256] = "no detail";
    // Takes the oldest queued error; the rest are cleared below so that a later failure on this
    // thread does not report them.
    const unsigned long code = ERR_get_error();
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    throw CertificateError(what + ": " + text);
}

PrivateKey new_key() {
    PrivateKey key(EVP_EC_gen("P-256"));
    if (!key) fail("generating a P-256 key");
    return key;
}

Certificate new_certificate(Role role, const Subject& subject, EVP_PKEY* subject_key, X509* issuer,
                            EVP_PKEY* issuer_key) {
    Certificate cert(X509_new());
    if (!cert || X509_set_version(cert.get(), X509_VERSION_3) != 1) fail("creating a certificate");

    // A client that cached an earlier certificate must never see two under one issuer and serial.
    std::unique_ptr<BIGNUM, BignumFree> serial(BN_new());
    // The forced top bit makes each serial positive and exactly 64 bits long, from 2^63 up.
    if (!serial || BN_rand(serial.get(), serial_bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) != 1 ||
        BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr) {
        fail("choosing a serial number");
    }
    // Both offsets count from now: valid_seconds of 90 days (7776000) gives a window of 91 days,
    // and the default of 0 a certificate that expires at once.
    if (X509_gmtime_adj(X509_getm_notBefore(cert.get()), -valid_before_now_seconds) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), subject.valid_seconds) == nullptr) {
        fail("setting the validity");
    }

    X509_NAME* name = X509_get_subject_name(cert.get());
    const auto* organisation = reinterpret_cast<const unsigned char*>(subject.organisation.c_str());
    const auto* common_name = reinterpret_cast<const unsigned char*>(subject.common_name.c_str());
    if (X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, organisation, -1, -1, 0) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, common_name, -1, -1, 0) != 1) {
        fail("naming the subject");
    }
    // The subject must be filled in by now, as a self-signed certificate copies its own name as
    // issuer.
    X509* signer = issuer == nullptr ? cert.get() : issuer;
    if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) != 1 ||
        X509_set_pubkey(cert.get(), subject_key) != 1) {
        fail("setting issuer and key");
    }

    if (role == Role::Authority) {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // Key identifiers let strict verifiers (X509_V_FLAG_X509_STRICT) build the chain too.
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    // Taken from the signer's subject key identifier, which for a self-signed certificate is the
    // one just added, so the order matters.
    add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");

    // Comes last because the signature covers everything set above. X509_sign returns the
    // signature's size, or 0 on failure.
    if (X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) fail("signing");
    return cert;
}

std::string pem_of(X509* cert) {
    Bio out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_X509(out.get(), cert) != 1) fail("writing a certificate");
    return bio_text(out.get());
}

std::string pem_of(EVP_PKEY* key) {
    Bio out(BIO_new(BIO_s_mem()));
    // The null cipher leaves the key unencrypted, so the caller must keep the text private.
    if (!out || PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        fail("writing a private key");
    }
    return bio_text(out.get());
}

}  // namespace veyra::certificates
