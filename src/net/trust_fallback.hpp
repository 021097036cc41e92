// The second try of a request whose server chain does not verify against the bundled roots. An
// antivirus that inspects HTTPS, or a company proxy, re-signs every server with a root of its own
// that it put into the system's store, and to the bundle alone every request would look forged.
// Such a request is tried once more trusting the system's store. Nothing is ever accepted
// unverified: the second try checks the chain and the host name as strictly as the first, only
// against other roots. Client files stay checked by their signed SHA-256 whatever carried them.
//
// Threads: one SystemTrustFallback serves every request of the process at once; the system's
// roots are read by the first request that needs them (never at start, where the bundle serves).
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/log_function.hpp"
#include "net/tls.hpp"

namespace veyra::net {

class SystemTrustFallback {
public:
    using Roots = std::function<std::shared_ptr<const TlsContext>()>;

    // `roots` is asked once, when a request first needs it; a null answer means no second try.
    // `log` gets one line, the first time a second try succeeds.
    SystemTrustFallback(Roots roots, LogFunction log);

    [[nodiscard]] const TlsContext* roots() const;
    // The first call of the object's life writes the line; later calls write nothing.
    void note_used(std::string_view address) const;

private:
    Roots read_roots_;
    LogFunction log_;
    mutable std::once_flag read_once_;
    mutable std::shared_ptr<const TlsContext> roots_;
    mutable std::atomic<bool> noted_{false};
};

// The process's own: the system's store (the Windows Root store, or the TLS library's default
// bundle and folder elsewhere), noted in the error log. One for the whole run, so the line is
// written once per run.
std::shared_ptr<const SystemTrustFallback> system_trust_fallback();

// The system's roots as a context: read from the platform's store where the TLS library cannot
// read it by itself, else the TLS library's default locations. Built once; null when there are none.
const std::shared_ptr<const TlsContext>& shared_system_tls_context();

// Whether a transfer that ended with `code` failed on the server's chain (not on its host name,
// which no other roots would change), as the TLS library's verification result `verify_result` says.
bool chain_not_verified(CURLcode code, long verify_result);

// Runs the transfer `handle` is set up for, with apply_tls(handle, own) already made. When the
// server's chain does not verify against `own` and `fallback` has other roots, `before_retry`
// readies the transfer's state for a new start and it runs once more trusting them; the handle
// then trusts `own` again for its next transfer. Returns the last try's result.
CURLcode perform_with_trust_fallback(CURL* handle, const TlsContext* own, const SystemTrustFallback* fallback,
                                     std::string_view address, const std::function<void()>& before_retry);

}  // namespace veyra::net
