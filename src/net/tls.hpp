// The one TLS trust setting shared by every HTTPS connection of the launcher: exactly the root
// certificates of the CA bundle that ships inside the package, or, when that bundle cannot be
// used, the system's trust store (read once where the TLS library cannot read it by itself, as on
// Windows; otherwise the HTTP client's default verification).
//
// Threads: shared_tls_context() is built once, by the first request of whichever worker asks first (others
// asking meanwhile wait for that one build; parsing the bundle's roots is no work for the window's
// start), and read-only afterwards.
#pragma once

#include <curl/curl.h>
#include <openssl/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace veyra::net {

// The bundle's file name inside the runtime folder.
inline constexpr const char* CA_BUNDLE_NAME = "cacert.pem";
// No real bundle comes near this; a bigger file is not ours.
inline constexpr std::uintmax_t MAX_CA_BUNDLE_BYTES = 8U << 20U;

struct TlsContext {
    // The bundle's certificates, parsed once and shared by every connection: parsed per
    // connection, a bundle of 150 roots costs each of the 32 download connections a megabyte or more.
    std::shared_ptr<x509_store_st> store;
};

// Reads and checks a PEM bundle: null when the file is missing, unreadable, too large or holds
// no certificate at all.
std::shared_ptr<const TlsContext> tls_context_from(const std::filesystem::path& bundle);

// A context of the given DER certificates (those that decode), or null when none does.
std::shared_ptr<const TlsContext> tls_context_of_certificates(const std::vector<std::string>& der_certificates);

// The context of the bundle in the runtime folder; without one, of the system's root certificates
// where the platform keeps them in a store of its own; else null.
std::shared_ptr<const TlsContext> _contexto_ssl();

// Built once by _contexto_ssl.
const std::shared_ptr<const TlsContext>& shared_tls_context();

// Makes `handle` verify servers against `tls` (the system store when null), host names included.
// `tls` is not copied: it must outlive the handle.
void apply_tls(CURL* handle, const TlsContext* tls);

// Keeps OpenSSL from reading its configuration file where the platform cannot vouch for the folder
// it was built to look in (on Windows a path any user of the machine could create). Call before
// anything else uses OpenSSL; it decides once, later calls do nothing.
void guard_tls_library_configuration();

}  // namespace veyra::net
