// veyra2-release: the project's release keys and signed envelopes.
//
//   veyra2-release keygen <private-key-file>
//   veyra2-release pubkey <private-key-file>
//   veyra2-release sign <private-key-file> <manifest.json> <envelope.json>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "signing.hpp"

namespace {

using veyra::release::SigningError;
using veyra::release::SigningKey;

// The largest manifest a launcher can receive, with room to spare for reading.
constexpr std::uintmax_t MAX_MANIFEST_FILE_BYTES = 64U << 20U;

int usage() {
    std::cerr << "usage:\n"
                 "  veyra2-release keygen <private-key-file>\n"
                 "      makes a new release key readable only by you and prints its public key\n"
                 "  veyra2-release pubkey <private-key-file>\n"
                 "      prints the public key (64 hex characters) of a release key\n"
                 "  veyra2-release sign <private-key-file> <manifest.json> <envelope.json>\n"
                 "      writes the signed envelope of a manifest\n";
    return 2;
}

std::string read_manifest(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) throw SigningError("cannot read " + file.string() + ": " + ec.message());
    if (size > MAX_MANIFEST_FILE_BYTES) throw SigningError(file.string() + " is too large for a manifest");
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != size) throw SigningError("cannot read " + file.string());
    return bytes;
}

// Written beside the target and renamed over it, so a reader never sees half an envelope.
void write_replacing(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            throw SigningError("cannot write " + temporary.string());
        }
    }
    veyra::platform::atomic_replace(temporary, file);
}

int run(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "keygen") {
        const SigningKey key = SigningKey::generate();
        veyra::release::write_private_key(args[1], key);
        std::cout << key.public_key_hex() << '\n';
        return 0;
    }
    if (args.size() == 2 && args[0] == "pubkey") {
        std::cout << SigningKey::load(args[1]).public_key_hex() << '\n';
        return 0;
    }
    if (args.size() == 4 && args[0] == "sign") {
        const SigningKey key = SigningKey::load(args[1]);
        write_replacing(args[3], veyra::release::sign_manifest(read_manifest(args[2]), key));
        return 0;
    }
    return usage();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& failure) {
        std::cerr << "veyra2-release: " << failure.what() << '\n';
        return 1;
    }
}
