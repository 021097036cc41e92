#include "local_ca.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/platform.hpp"

namespace veyra::devserver {

namespace {

constexpr const char* ca_key_name = "ca-key.pem";
constexpr const char* ca_certificate_name = "ca.pem";
// A kept authority outlives many server certificates; a server certificate lives as long as one
// run could reasonably last. Both start a day early so that a clock a little off still accepts them.
constexpr long ca_valid_seconds = 10L * 365 * 24 * 60 * 60;
constexpr long server_valid_seconds = 90L * 24 * 60 * 60;
constexpr long valid_before_now_seconds = 24L * 60 * 60;
constexpr int serial_bits = 64;
// A kept key file holds one key and one certificate; anything much larger is not ours.
constexpr std::uintmax_t max_key_file_bytes = 64 * 1024;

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

[[noreturn]] void fail(const std::string& what) {
    char text[256] = "no detail";
    const unsigned long code = ERR_get_error();
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    throw std::runtime_error("local CA: " + what + ": " + text);
}

PrivateKey new_key() {
    PrivateKey key(EVP_EC_gen("P-256"));
    if (!key) fail("generating a P-256 key");
    return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionFree> ext(X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) fail(std::string("adding extension ") + OBJ_nid2sn(nid));
}

enum class Role { Authority, Server };

// A certificate for `subject_key`, signed by `issuer_key`; a null `issuer` makes it self-signed.
Certificate new_certificate(Role role, EVP_PKEY* subject_key, X509* issuer, EVP_PKEY* issuer_key) {
    Certificate cert(X509_new());
    if (!cert || X509_set_version(cert.get(), X509_VERSION_3) != 1) fail("creating a certificate");

    // Every server certificate gets a new serial: a client that cached an earlier one must not
    // see two different certificates under one issuer and serial.
    std::unique_ptr<BIGNUM, BignumFree> serial(BN_new());
    if (!serial || BN_rand(serial.get(), serial_bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) != 1 ||
        BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr) {
        fail("choosing a serial number");
    }
    const long lifetime = role == Role::Authority ? ca_valid_seconds : server_valid_seconds;
    if (X509_gmtime_adj(X509_getm_notBefore(cert.get()), -valid_before_now_seconds) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), lifetime) == nullptr) {
        fail("setting the validity");
    }

    X509_NAME* name = X509_get_subject_name(cert.get());
    const auto* organisation = reinterpret_cast<const unsigned char*>("Veyra2 devserver");
    const auto* common_name =
        reinterpret_cast<const unsigned char*>(role == Role::Authority ? "Veyra2 devserver local CA" : "127.0.0.1");
    if (X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, organisation, -1, -1, 0) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, common_name, -1, -1, 0) != 1) {
        fail("naming the subject");
    }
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
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");

    if (X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) fail("signing");
    return cert;
}

// Servers starting together each write their drafts under a name of their own.
std::string draft_suffix() {
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1) fail("choosing a draft name");
    static constexpr char digits[] = "0123456789abcdef";
    std::string name;
    for (unsigned char b : bytes) {
        name += digits[b >> 4U];
        name += digits[b & 0xfU];
    }
    return name + ".tmp";
}

std::string bio_text(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string pem_of(X509* cert) {
    Bio out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_X509(out.get(), cert) != 1) fail("writing a certificate");
    return bio_text(out.get());
}

std::string pem_of(EVP_PKEY* key) {
    Bio out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        fail("writing a private key");
    }
    return bio_text(out.get());
}

std::string read_small_file(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > max_key_file_bytes) throw std::runtime_error("local CA: cannot use " + path.string());
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) throw std::runtime_error("local CA: cannot read " + path.string());
    return text.str();
}

struct Authority {
    PrivateKey key;
    Certificate certificate;
};

Authority parse_authority(const std::string& pem, const std::filesystem::path& from) {
    Bio in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!in) fail("reading " + from.string());
    Authority authority;
    authority.key.reset(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr));
    authority.certificate.reset(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
    if (!authority.key || !authority.certificate) fail(from.string() + " holds no key and certificate");
    if (X509_check_private_key(authority.certificate.get(), authority.key.get()) != 1) {
        fail(from.string() + ": the key does not belong to the certificate");
    }
    return authority;
}

// The key and its certificate live in one owner-only file that appears in one step (written under
// a private name, then linked to the final one, which fails when another server got there first),
// so a concurrent start never pairs one server's key with another's certificate.
Authority load_or_make_authority(const std::filesystem::path& state) {
    const std::filesystem::path key_file = state / ca_key_name;
    if (!std::filesystem::exists(key_file)) {
        PrivateKey key = new_key();
        Certificate cert = new_certificate(Role::Authority, key.get(), nullptr, key.get());
        const std::filesystem::path draft = state / (std::string(ca_key_name) + "." + draft_suffix());
        if (!platform::create_private_file(draft, pem_of(key.get()) + pem_of(cert.get()))) {
            throw std::runtime_error("local CA: cannot write " + draft.string());
        }
        std::error_code linked;
        std::filesystem::create_hard_link(draft, key_file, linked);
        std::error_code ignored;
        std::filesystem::remove(draft, ignored);
        if (linked && linked != std::errc::file_exists) {
            throw std::runtime_error("local CA: cannot create " + key_file.string() + ": " + linked.message());
        }
    }
    if (platform::readable_by_others(key_file)) {
        throw std::runtime_error("local CA: " + key_file.string() +
                                 " may be read by other users; make it readable by its owner only (chmod 600)");
    }
    return parse_authority(read_small_file(key_file), key_file);
}

// The public certificate is derived from the key file at every start, so it always matches it.
void publish_ca_certificate(const std::filesystem::path& path, X509* cert) {
    const std::string pem = pem_of(cert);
    std::error_code error;
    if (std::filesystem::exists(path, error) && read_small_file(path) == pem) return;
    const std::filesystem::path draft = path.string() + "." + draft_suffix();
    {
        std::ofstream out(draft, std::ios::binary | std::ios::trunc);
        out << pem;
        if (!out.flush()) throw std::runtime_error("local CA: cannot write " + draft.string());
    }
    platform::atomic_replace(draft, path);
}

}  // namespace

ServerIdentity prepare_identity(const std::filesystem::path& state) {
    std::error_code error;
    const bool created = std::filesystem::create_directories(state, error);
    if (error) throw std::runtime_error("local CA: cannot create " + state.string() + ": " + error.message());
    // A folder made here for a private key is for its owner alone; one that existed is the user's
    // own business, the key file inside is private either way.
    if (created) {
        std::filesystem::permissions(state, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                     error);
    }

    Authority authority = load_or_make_authority(state);
    ServerIdentity identity;
    identity.ca_certificate = state / ca_certificate_name;
    publish_ca_certificate(identity.ca_certificate, authority.certificate.get());
    identity.key = new_key();
    identity.certificate =
        new_certificate(Role::Server, identity.key.get(), authority.certificate.get(), authority.key.get());
    return identity;
}

}  // namespace veyra::devserver
