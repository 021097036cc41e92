#include "support/test_ca.hpp"

#include <fstream>
#include <stdexcept>
#include <string>

#include "certificates.hpp"
#include "support/temp_dir.hpp"

namespace veyra::testing {

namespace {

using certificates::Role;

// Wide enough around now that a slow machine or a clock a little off never sees them expired.
constexpr long valid_seconds = 90L * 24 * 60 * 60;

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("test CA: cannot write " + path.string());
}

CertificateFiles make_authority(const std::filesystem::path& folder, const std::string& name) {
    const certificates::PrivateKey ca_key = certificates::new_key();
    const certificates::Certificate ca = certificates::new_certificate(
        Role::Authority, {"Veyra2 tests", "Veyra2 " + name + " CA", valid_seconds}, ca_key.get(), nullptr, ca_key.get());
    const certificates::PrivateKey server_key = certificates::new_key();
    const certificates::Certificate server = certificates::new_certificate(
        Role::Server, {"Veyra2 tests", "127.0.0.1", valid_seconds}, server_key.get(), ca.get(), ca_key.get());

    CertificateFiles files{folder / (name + "-ca.pem"), folder / (name + "-server.pem"),
                           folder / (name + "-server-key.pem")};
    write_text(files.ca_certificate, certificates::pem_of(ca.get()));
    write_text(files.server_certificate, certificates::pem_of(server.get()));
    write_text(files.server_key, certificates::pem_of(server_key.get()));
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
