/*
 * Computes size, CRC-32 and SHA-256 of a file in one pass, and its chunk list on request. The
 * three file functions share one pattern: read_piece fills a per-thread buffer, a Digester takes
 * each piece in file order, and finish closes the sums. copy_with_digest also writes each piece
 * out, while digest_if_same compares it with a second file first. Failures surface as
 * PublishError, except those of the file compared against.
 */
#include "file_digest.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "platform/platform.hpp"
#include "update/crc_text.hpp"

namespace veyra::release {

namespace {

// One digest per object: the constructor starts it, update may run many times, and hex ends it, so
// hex is called once and last.
class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new()) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) {
            throw PublishError("SHA-256 is not available");
        }
    }
    void update(const char* bytes, std::size_t n) {
        if (EVP_DigestUpdate(ctx_.get(), bytes, n) != 1) throw PublishError("SHA-256 failed");
    }
    std::string hex() {
        std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
        unsigned int n = 0;
        if (EVP_DigestFinal_ex(ctx_.get(), out.data(), &n) != 1) throw PublishError("SHA-256 failed");
        static constexpr char digits[] = "0123456789abcdef";
        std::string text;
        text.reserve(2U * n);
        for (unsigned int i = 0; i < n; ++i) {
            // High half first, so the byte 0xA7 becomes "a7". The 32 bytes of a SHA-256 give 64
            // characters.
            text.push_back(digits[out[i] >> 4U]);
            text.push_back(digits[out[i] & 0xFU]);
        }
        return text;
    }

private:
    struct Free {
        void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> ctx_;
};

// Both digests over a stream of pieces, and the chunks when an index is asked for.
class Digester {
public:
    // A null index leaves chunks_ empty and skips the cutting. Otherwise the caller's index is
    // reset here and filled as pieces arrive, so it must outlive this object.
    explicit Digester(update::ChunkIndex* index) : index_(index) {
        if (index_ == nullptr) return;
        *index_ = update::ChunkIndex{update::CHUNK_PARAMS, 0, {}};
        chunks_.emplace(update::CHUNK_PARAMS, true);
    }
    void add(const char* bytes, std::size_t n) {
        crc_ = update::crc32_update(crc_, std::string_view(bytes, n));
        sha_.update(bytes, n);
        size_ += n;
        if (chunks_) chunks_->feed(reinterpret_cast<const unsigned char*>(bytes), n, Keep{index_});
    }
    Digest finish() {
        if (chunks_) {
            // Ending the stream can still hand over a last chunk, so the index is complete only
            // after this call.
            chunks_->finish(Keep{index_});
            index_->file_size = size_;
        }
        return {size_, crc_, sha_.hex()};
    }

private:
    struct Keep {
        update::ChunkIndex* index;
        void operator()(const update::Chunk& chunk) const { index->chunks.push_back(chunk); }
    };

    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
    Sha256 sha_;
    update::ChunkIndex* index_ = nullptr;
    std::optional<update::ChunkStream> chunks_;
};

// One pair of buffers per thread: a publish hashes thousands of files on a few threads.
char* chunk_buffer(int which) {
    // Allocated on a thread's first use and kept for later files. A second call with the same
    // number on the same thread returns the same memory, which is why comparing two files takes
    // buffers 0 and 1.
    thread_local std::vector<char> buffers[2];
    std::vector<char>& buffer = buffers[which];
    if (buffer.empty()) buffer.resize(DIGEST_CHUNK_BYTES);
    return buffer.data();
}

std::string shown(const std::filesystem::path& path) { return platform::path_to_utf8(path); }

std::ifstream open_for_reading(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw PublishError("cannot open " + shown(file));
    return in;
}

// Reads the next piece; the count read, 0 at the end. Throws on a read failure.
std::size_t read_piece(std::ifstream& in, char* buffer, const std::filesystem::path& file) {
    // A short last piece sets eof, and the next call ends here. A file of 1.5 MiB yields 1048576,
    // 524288, then 0.
    if (in.eof()) return 0;
    in.read(buffer, static_cast<std::streamsize>(DIGEST_CHUNK_BYTES));
    // A short read sets failbit together with eofbit, so failbit counts as an error only without
    // eof.
    if (in.bad() || (!in && !in.eof())) throw PublishError("cannot read " + shown(file));
    return static_cast<std::size_t>(in.gcount());
}

}  // namespace

std::string sha256_hex_of(std::string_view bytes) {
    Sha256 sha;
    sha.update(bytes.data(), bytes.size());
    return sha.hex();
}

Digest digest_of(const std::filesystem::path& file) {
    std::ifstream in = open_for_reading(file);
    char* buffer = chunk_buffer(0);
    Digester digester(nullptr);
    while (const std::size_t n = read_piece(in, buffer, file)) digester.add(buffer, n);
    return digester.finish();
}

Digest copy_with_digest(const std::filesystem::path& source, const std::filesystem::path& target,
                        update::ChunkIndex* index) {
    std::ifstream in = open_for_reading(source);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) throw PublishError("cannot write " + shown(target));
    char* buffer = chunk_buffer(0);
    Digester digester(index);
    while (const std::size_t n = read_piece(in, buffer, source)) {
        digester.add(buffer, n);
        out.write(buffer, static_cast<std::streamsize>(n));
        if (!out) throw PublishError("cannot write " + shown(target));
    }
    // Closing flushes what the stream still holds, so a full disk may show only now; the digests
    // are returned only after that check.
    out.close();
    if (!out) throw PublishError("cannot write " + shown(target));
    return digester.finish();
}

std::optional<Digest> digest_if_same(const std::filesystem::path& source, const std::filesystem::path& existing,
                                     update::ChunkIndex* index) {
    std::ifstream in = open_for_reading(source);
    std::ifstream other(existing, std::ios::binary);
    if (!other) return std::nullopt;
    char* mine = chunk_buffer(0);
    char* theirs = chunk_buffer(1);
    Digester digester(index);
    while (true) {
        const std::size_t n = read_piece(in, mine, source);
        std::size_t m = 0;
        // An unreadable earlier copy just counts as different, while a failure on the source, read
        // outside this try, reaches the caller.
        try {
            m = read_piece(other, theirs, existing);
        } catch (const PublishError&) {
            return std::nullopt;
        }
        // Lengths are compared first, so memcmp covers only bytes both reads delivered. If one
        // file is a prefix of the other, the counts differ at its end; two zeros mean both ended
        // together.
        if (n != m || std::memcmp(mine, theirs, n) != 0) return std::nullopt;
        if (n == 0) break;
        digester.add(mine, n);
    }
    return digester.finish();
}

}  // namespace veyra::release
