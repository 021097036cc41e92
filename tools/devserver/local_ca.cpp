#include "local_ca.hpp"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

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
// run could reasonably last.
constexpr long ca_valid_seconds = 10L * 365 * 24 * 60 * 60;
constexpr long server_valid_seconds = 90L * 24 * 60 * 60;
// A kept key file holds one key and one certificate; anything much larger is not ours.
constexpr std::uintmax_t max_key_file_bytes = 64 * 1024;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using certificates::new_key;
using certificates::pem_of;
using certificates::Role;

[[noreturn]] void fail(const std::string& what) { certificates::fail("local CA: " + what); }

certificates::Subject subject_of(Role role) {
    if (role == Role::Authority) return {"Veyra2 devserver", "Veyra2 devserver local CA", ca_valid_seconds};
    return {"Veyra2 devserver", "127.0.0.1", server_valid_seconds};
}

Certificate new_certificate(Role role, EVP_PKEY* subject_key, X509* issuer, EVP_PKEY* issuer_key) {
    return certificates::new_certificate(role, subject_of(role), subject_key, issuer, issuer_key);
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
