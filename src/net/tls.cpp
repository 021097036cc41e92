#include "net/tls.hpp"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

#include "net/trust_fallback.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace veyra::net {

namespace {

// A store being filled with roots: it makes a context once at least one of them went in.
class StoreFill {
public:
    void add(X509* cert) {
        if (cert != nullptr && store_ && X509_STORE_add_cert(store_.get(), cert) == 1) ++added_;
    }
    [[nodiscard]] std::shared_ptr<const TlsContext> context() && {
        if (added_ == 0) return nullptr;
        return std::make_shared<const TlsContext>(TlsContext{std::move(store_)});
    }

private:
    std::shared_ptr<X509_STORE> store_{X509_STORE_new(), X509_STORE_free};
    int added_ = 0;
};

// Runs as each connection's TLS context is made: the shared store replaces whatever libcurl put
// there, so nothing but the context's roots is trusted.
CURLcode use_shared_store(CURL*, void* ssl_ctx, void* user) {
    const auto* tls = static_cast<const TlsContext*>(user);
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), tls->store.get());
    return CURLE_OK;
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
    if (in.bad()) return nullptr;
    StoreFill fill;
    std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio) return nullptr;
    std::unique_ptr<STACK_OF(X509_INFO), void (*)(STACK_OF(X509_INFO)*)> infos(
        PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr),
        [](STACK_OF(X509_INFO) * list) { sk_X509_INFO_pop_free(list, X509_INFO_free); });
    if (!infos) return nullptr;
    for (int i = 0; i < sk_X509_INFO_num(infos.get()); ++i)
        fill.add(sk_X509_INFO_value(infos.get(), i)->x509);
    return std::move(fill).context();
}

std::shared_ptr<const TlsContext> tls_context_of_certificates(const std::vector<std::string>& der_certificates) {
    StoreFill fill;
    for (const std::string& der : der_certificates) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
        std::unique_ptr<X509, void (*)(X509*)> cert(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())),
                                                    X509_free);
        fill.add(cert.get());
    }
    return std::move(fill).context();
}

std::shared_ptr<const TlsContext> _contexto_ssl() {
    try {
        if (auto bundle = tls_context_from(HERE() / CA_BUNDLE_NAME)) return bundle;
        // The system's store where the TLS library cannot read it by itself, read once.
        if (platform::trust_store_is_native()) return shared_system_tls_context();
        return nullptr;
    } catch (...) {
        return nullptr;  // any failure means the system store, silently
    }
}

const std::shared_ptr<const TlsContext>& shared_tls_context() {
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
        // Nothing of our own to trust: the system's store, which on Windows libcurl must be told
        // to read (when reading it here gave no certificate).
        if (platform::trust_store_is_native()) {
            curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
        }
        return;
    }
    // The bundle replaces the built-in locations: nothing else is trusted, and no connection
    // parses it again.
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    // libcurl keeps the first connection's store for the handle's later ones and, in some versions,
    // puts it back over the one set below: a second try against other roots would meet the first
    // roots again.
    curl_easy_setopt(handle, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &use_shared_store);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, const_cast<TlsContext*>(tls));
}

}  // namespace veyra::net
