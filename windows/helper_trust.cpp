// Puts a CA certificate into the machine's "Root" certificate store, so that the end-to-end runs
// can show the launcher trusting the system's store when its package has no cacert.pem:
//   veyra2_wt_trust.exe <certificate.pem>
// Ends with 0 on success, 1 on any failure (said on stderr). Wine's Root store ignores deletions
// made through it, so the runs take the certificate out again through the registry.
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int failed(const char* what) {
    std::fprintf(stderr, "veyra2_wt_trust: %s (error %lu)\n", what, GetLastError());
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return failed("usage: veyra2_wt_trust.exe <certificate.pem>");
    std::ifstream in(argv[1], std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (pem.empty()) return failed("cannot read the certificate");

    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
        return failed("not a PEM certificate");
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
        return failed("not a PEM certificate");

    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (store == nullptr) return failed("cannot open the machine's Root store");
    const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    return added ? 0 : failed("cannot add the certificate");
}
