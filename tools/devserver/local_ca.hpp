// The dev server's own certificate authority. It is made on first use in the state folder and
// kept, so that a client told to trust its certificate once keeps trusting it across restarts;
// each start signs a fresh server certificate for 127.0.0.1 and localhost, held in memory only.
//
// Runs on the main thread at start. Several servers may share a state folder and start at once:
// exactly one authority is ever kept there.
#pragma once

#include <filesystem>

#include "certificates.hpp"

namespace veyra::devserver {

using certificates::Certificate;
using certificates::PrivateKey;

struct ServerIdentity {
    // The authority's certificate alone (PEM): the file a client is told to trust.
    std::filesystem::path ca_certificate;
    // Signed by that authority; names IP 127.0.0.1 and DNS localhost.
    Certificate certificate;
    PrivateKey key;
};

// Loads or makes the authority under `state` and signs a new server certificate with it. The
// authority's key (with its certificate) is "ca-key.pem", readable by its owner only; the public
// certificate is "ca.pem". Throws std::runtime_error with the reason on any failure.
ServerIdentity prepare_identity(const std::filesystem::path& state);

}  // namespace veyra::devserver
