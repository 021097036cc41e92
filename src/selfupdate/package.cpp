/*
 * Hashes a file and streams a download to disk, both in pieces of PACKAGE_CHUNK_BYTES, so that
 * memory use does not grow with the package. File and digest set-up failures surface as
 * update::IOError. A download that throws leaves whatever it had written at the path, so the
 * caller has to deal with a partial file.
 */
#include "selfupdate/package.hpp"

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "update/update_failure.hpp"

namespace veyra::selfupdate {

std::string sha256_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw update::IOError("cannot open " + path.string());
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw update::IOError("cannot start a SHA-256");
    std::vector<char> buffer(PACKAGE_CHUNK_BYTES);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and ends the loop, yet its bytes still have to be
        // hashed.
        const std::streamsize got = in.gcount();
        if (got > 0) EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
    }
    // The loop ends alike at the end of the file and on an error; only the bad bit tells them
    // apart.
    if (in.bad()) throw update::IOError("cannot read " + path.string());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2U * length);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        text += hex[digest[i] >> 4U];
        text += hex[digest[i] & 0x0FU];
    }
    return text;
}

void download_package(std::string_view url, const std::filesystem::path& file, const net::RequestOptions& options,
                      std::size_t max_bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw update::IOError("cannot create " + file.string());
    std::string pending;
    pending.reserve(PACKAGE_CHUNK_BYTES);
    const auto write_pending = [&] {
        out.write(pending.data(), static_cast<std::streamsize>(pending.size()));
        if (!out) throw update::IOError("cannot write " + file.string());
        pending.clear();
    };
    net::RequestOptions bounded = options;
    // Replaces whatever body limit the caller's options carried.
    bounded.max_body = max_bytes;
    net::http_get_streamed(
        url,
        [&](std::string_view piece) {
            while (!piece.empty()) {
                // Takes no more than still fits. With a chunk size of 10 and 7 bytes pending, a
                // piece of 5 gives 3, triggers a write, and leaves 2 pending.
                const std::size_t take = std::min(piece.size(), PACKAGE_CHUNK_BYTES - pending.size());
                pending.append(piece.substr(0, take));
                piece.remove_prefix(take);
                if (pending.size() == PACKAGE_CHUNK_BYTES) write_pending();
            }
        },
        bounded);
    // Writes the remainder that never filled a chunk.
    write_pending();
    // Closing flushes the stream's buffer, so a late write error shows only in the check after it.
    out.close();
    if (!out) throw update::IOError("cannot write " + file.string());
}

}  // namespace veyra::selfupdate
