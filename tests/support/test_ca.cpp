#include "support/test_ca.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "support/temp_dir.hpp"

namespace veyra::testing {

namespace {

// Wide enough around now that a slow machine or a clock a little off never sees them expired.
constexpr long valid_before_now_seconds = 24L * 60 * 60;
constexpr long valid_after_now_seconds = 90L * 24 * 60 * 60;
constexpr int serial_bits = 64;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct ExtensionFree {
    void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct BignumFree {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

[[noreturn]] void fail(const std::string& what) {
    char text[256] = "no detail";
    unsigned long code = ERR_get_error();
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    throw std::runtime_error("test CA: " + what + ": " + text);
}

Key new_key() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) fail("generating a P-256 key");
    return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionFree> ext(X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) fail(std::string("adding extension ") + OBJ_nid2sn(nid));
}

// A certificate for `subject_key` named `common_name`, signed by `issuer_key`; a null `issuer`
// makes it self-signed.
Cert new_certificate(const char* common_name, EVP_PKEY* subject_key, X509* issuer, EVP_PKEY* issuer_key) {
    Cert cert(X509_new());
    if (!cert || X509_set_version(cert.get(), X509_VERSION_3) != 1) fail("creating a certificate");

    // Random serials keep every run's certificates distinct, as a real CA's would be.
    std::unique_ptr<BIGNUM, BignumFree> serial(BN_new());
    if (!serial || BN_rand(serial.get(), serial_bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) != 1 ||
        BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr) {
        fail("choosing a serial number");
    }
    if (X509_gmtime_adj(X509_getm_notBefore(cert.get()), -valid_before_now_seconds) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), valid_after_now_seconds) == nullptr) {
        fail("setting the validity");
    }

    X509_NAME* name = X509_get_subject_name(cert.get());
    const auto* organisation = reinterpret_cast<const unsigned char*>("Veyra2 tests");
    const auto* cn = reinterpret_cast<const unsigned char*>(common_name);
    if (X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, organisation, -1, -1, 0) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, cn, -1, -1, 0) != 1) {
        fail("naming the subject");
    }
    X509* signer = issuer == nullptr ? cert.get() : issuer;
    if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) != 1 ||
        X509_set_pubkey(cert.get(), subject_key) != 1) {
        fail("setting issuer and key");
    }

    if (issuer == nullptr) {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // Key identifiers let strict verifiers (X509_V_FLAG_X509_STRICT) build the chain too.
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");

    if (X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) fail("signing");
    return cert;
}

void write_certificate(const std::filesystem::path& path, X509* cert) {
    std::unique_ptr<BIO, BioFree> out(BIO_new_file(path.c_str(), "w"));
    if (!out || PEM_write_bio_X509(out.get(), cert) != 1) fail("writing " + path.string());
}

void write_key(const std::filesystem::path& path, EVP_PKEY* key) {
    std::unique_ptr<BIO, BioFree> out(BIO_new_file(path.c_str(), "w"));
    if (!out || PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        fail("writing " + path.string());
    }
}

CertificateFiles make_authority(const std::filesystem::path& folder, const std::string& name) {
    Key ca_key = new_key();
    Cert ca = new_certificate(("Veyra2 " + name + " CA").c_str(), ca_key.get(), nullptr, ca_key.get());
    Key server_key = new_key();
    Cert server = new_certificate("127.0.0.1", server_key.get(), ca.get(), ca_key.get());

    CertificateFiles files{folder / (name + "-ca.pem"), folder / (name + "-server.pem"),
                           folder / (name + "-server-key.pem")};
    write_certificate(files.ca_certificate, ca.get());
    write_certificate(files.server_certificate, server.get());
    write_key(files.server_key, server_key.get());
    return files;
}

struct Authorities {
    TempDir folder;
    CertificateFiles test = make_authority(folder.path(), "test");
    CertificateFiles unknown = make_authority(folder.path(), "unknown");
};

const Authorities& authorities() {
    // A function-local static: made by the first caller, whichever thread it is on, and removed
    // with its folder when the process exits.
    static const Authorities made;
    return made;
}

}  // namespace

const CertificateFiles& test_ca() {
    return authorities().test;
}

const CertificateFiles& unknown_ca() {
    return authorities().unknown;
}

}  // namespace veyra::testing
