/*
 * Collects the root certificates of the Windows ROOT store as encoded bytes, one string each. A
 * certificate is kept if it is X.509 encoded, within its validity dates and usable for server
 * authentication. If the store cannot be opened the list is empty.
 */
#include <windows.h>
// After windows.h, whose types it uses.
#include <wincrypt.h>

#include <cstring>
#include <memory>

#include "platform/platform.hpp"

namespace veyra::platform {

namespace {

// What CertGetEnhancedKeyUsage says of the certificate's own usage property: no property at all
// means every use; a property that names none means no use.
bool trusted_for_server_authentication(PCCERT_CONTEXT cert) {
    DWORD size = 0;
    // The first call only asks for the size; the second fills a buffer of that size.
    if (!CertGetEnhancedKeyUsage(cert, CERT_FIND_PROP_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size)) {
        return GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    }
    if (size == 0) return true;
    auto bytes = std::make_unique<unsigned char[]>(size);
    auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(bytes.get());
    // An empty usage list is told apart by the last error alone, so an older code must not linger.
    SetLastError(0);
    if (!CertGetEnhancedKeyUsage(cert, CERT_FIND_PROP_ONLY_ENHKEY_USAGE_FLAG, usage, &size)) return false;
    if (usage->cUsageIdentifier == 0) return GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
    for (DWORD i = 0; i < usage->cUsageIdentifier; ++i) {
        if (std::strcmp(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_SERVER_AUTH) == 0) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> system_root_certificates() {
    std::vector<std::string> certificates;
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (store == nullptr) return certificates;
    PCCERT_CONTEXT cert = nullptr;
    // Each call frees the context passed in, so skipping with continue leaks nothing and no
    // context is freed by hand.
    while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
        if ((cert->dwCertEncodingType & X509_ASN_ENCODING) == 0) continue;
        if (CertVerifyTimeValidity(nullptr, cert->pCertInfo) != 0) continue;
        if (!trusted_for_server_authentication(cert)) continue;
        // The length is passed because the encoded bytes may contain zeros.
        certificates.emplace_back(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded);
    }
    CertCloseStore(store, 0);
    return certificates;
}

}  // namespace veyra::platform
