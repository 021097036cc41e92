#include "net/tls.hpp"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <mutex>
#include <system_error>

#include "platform/platform.hpp"
#include "shell/paths.hpp"

namespace veyra::net {

namespace {

bool holds_a_certificate(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) return false;
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    const bool found = cert != nullptr;
    X509_free(cert);
    BIO_free(bio);
    return found;
}

}  // namespace

std::shared_ptr<const TlsContext> tls_context_from(const std::filesystem::path& bundle) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(bundle, ec);
    if (ec || size == 0 || size > MAX_CA_BUNDLE_BYTES) return nullptr;
    std::ifstream in(bundle, std::ios::binary);
    if (!in) return nullptr;
    std::string pem(static_cast<std::size_t>(size), '\0');
    in.read(pem.data(), static_cast<std::streamsize>(pem.size()));
    pem.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad() || !holds_a_certificate(pem)) return nullptr;
    return std::make_shared<const TlsContext>(TlsContext{std::move(pem)});
}

std::shared_ptr<const TlsContext> _contexto_ssl() {
    try {
        return tls_context_from(HERE() / CA_BUNDLE_NAME);
    } catch (...) {
        return nullptr;  // any failure means the system store, silently
    }
}

const std::shared_ptr<const TlsContext>& _SSL_CTX() {
    static const std::shared_ptr<const TlsContext> context = _contexto_ssl();
    return context;
}

void guard_tls_library_configuration() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The first initialisation decides whether the file is read, for good.
        if (!platform::tls_library_configuration_is_trusted()) {
            OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
        }
    });
}

void apply_tls(CURL* handle, const TlsContext* tls) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (tls == nullptr) {
        // No usable bundle of our own: the system's store, which on Windows libcurl must be told
        // to read.
        if (platform::trust_store_is_native()) {
            curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
        }
        return;
    }
    // The bundle replaces the built-in locations: nothing else is trusted.
    curl_blob blob{const_cast<char*>(tls->pem.data()), tls->pem.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
}

}  // namespace veyra::net
