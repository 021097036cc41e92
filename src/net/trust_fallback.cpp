#include "net/trust_fallback.hpp"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <string>
#include <utility>

#include "net/error_log.hpp"
#include "platform/platform.hpp"

namespace veyra::net {

namespace {

// The TLS library's own default bundle and folder: what libcurl itself would trust without a
// bundle of ours. The folder is looked into per certificate, so nothing is read ahead.
std::shared_ptr<const TlsContext> default_locations_context() {
    std::shared_ptr<X509_STORE> store(X509_STORE_new(), X509_STORE_free);
    if (!store || X509_STORE_set_default_paths(store.get()) != 1) return nullptr;
    return std::make_shared<const TlsContext>(TlsContext{std::move(store)});
}

void log_to_file(std::string_view contexto, const std::exception* failure, std::string_view extra) {
    log_erro(contexto, failure, extra);
}

}  // namespace

SystemTrustFallback::SystemTrustFallback(Roots roots, LogFunction log)
    : read_roots_(std::move(roots)), log_(std::move(log)) {}

const TlsContext* SystemTrustFallback::roots() const {
    std::call_once(read_once_, [this] {
        try {
            if (read_roots_) roots_ = read_roots_();
        } catch (...) {
            roots_ = nullptr;  // no second try, as without a system store
        }
    });
    return roots_.get();
}

void SystemTrustFallback::note_used(std::string_view address) const {
    if (noted_.exchange(true) || !log_) return;
    try {
        log_("https aceito pelo repositorio do sistema", nullptr,
             "a cadeia de " + std::string(address) +
                 " nao confere com as raizes do pacote (antivirus ou proxy que inspeciona HTTPS?)");
    } catch (...) {
        // A log that cannot be written has nowhere to report to.
    }
}

const std::shared_ptr<const TlsContext>& shared_system_tls_context() {
    static const std::shared_ptr<const TlsContext> context = []() -> std::shared_ptr<const TlsContext> {
        try {
            // Read once for every connection: read per connection by the HTTP client instead, 32
            // download threads doing it at once cost tens of seconds of processor time under Wine.
            if (platform::trust_store_is_native())
                return tls_context_of_certificates(platform::system_root_certificates());
            return default_locations_context();
        } catch (...) {
            return nullptr;
        }
    }();
    return context;
}

std::shared_ptr<const SystemTrustFallback> system_trust_fallback() {
    static const auto fallback = std::make_shared<const SystemTrustFallback>(
        [] { return shared_system_tls_context(); }, LogFunction(log_to_file));
    return fallback;
}

bool chain_not_verified(CURLcode code, long verify_result) {
    if (code != CURLE_PEER_FAILED_VERIFICATION) return false;
    // A failure on the host name reports a good chain, or says it was the name: the same
    // certificate would fail the same way whoever vouched for it.
    return verify_result != X509_V_OK && verify_result != X509_V_ERR_HOSTNAME_MISMATCH &&
           verify_result != X509_V_ERR_IP_ADDRESS_MISMATCH;
}

CURLcode perform_with_trust_fallback(CURL* handle, const TlsContext* own, const SystemTrustFallback* fallback,
                                     std::string_view address, const std::function<void()>& before_retry) {
    const CURLcode first = curl_easy_perform(handle);
    // Without roots of our own the system's store was trusted already.
    if (fallback == nullptr || own == nullptr) return first;
    long verify_result = X509_V_OK;
    if (curl_easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &verify_result) != CURLE_OK) return first;
    if (!chain_not_verified(first, verify_result)) return first;
    const TlsContext* system = fallback->roots();
    if (system == nullptr || system == own) return first;
    apply_tls(handle, system);
    if (before_retry) before_retry();
    const CURLcode second = curl_easy_perform(handle);
    // The next transfer starts from the bundle again; a connection kept from this one was verified
    // already and may still carry it.
    apply_tls(handle, own);
    if (second == CURLE_OK) fallback->note_used(address);
    return second;
}

}  // namespace veyra::net
