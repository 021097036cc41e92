#include "update/chunk_index.hpp"

#include <algorithm>
#include <cstring>

namespace veyra::update {

namespace {

constexpr std::string_view MAGIC = "V2CI";
constexpr std::size_t HEADER_BYTES = 4 + 1 + 1 + 2 + 4 + 4 + 4 + 8 + 4;
// A length less min never needs more: max is at most 4 MiB.
constexpr std::size_t MAX_VARINT_BYTES = 4;

template <typename T>
void put(std::string& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((value >> (8U * i)) & 0xFFU);
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    template <typename T>
    bool take(T& value) {
        if (bytes_.size() - at_ < sizeof(T)) return false;
        value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<T>(static_cast<T>(static_cast<unsigned char>(bytes_[at_ + i])) << (8U * i));
        at_ += sizeof(T);
        return true;
    }

    bool varint(std::uint32_t& value) {
        value = 0;
        for (std::size_t i = 0; i < MAX_VARINT_BYTES && at_ < bytes_.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes_[at_++]);
            value |= static_cast<std::uint32_t>(byte & 0x7FU) << (7U * i);
            if ((byte & 0x80U) == 0) return true;
        }
        return false;
    }

    bool bytes(unsigned char* out, std::size_t n) {
        if (bytes_.size() - at_ < n) return false;
        std::memcpy(out, bytes_.data() + at_, n);
        at_ += n;
        return true;
    }

    [[nodiscard]] std::size_t left() const { return bytes_.size() - at_; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

bool is_lower_hex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string encode_chunk_index(const ChunkIndex& index) {
    std::string out;
    out.reserve(HEADER_BYTES + index.chunks.size() * (CHUNK_HASH_BYTES + 3));
    out += MAGIC;
    put<std::uint8_t>(out, CHUNK_INDEX_VERSION);
    put<std::uint8_t>(out, static_cast<std::uint8_t>(CHUNK_HASH_BYTES));
    put<std::uint16_t>(out, 0);
    put(out, index.params.min_bytes);
    put(out, index.params.avg_bytes);
    put(out, index.params.max_bytes);
    put(out, index.file_size);
    put(out, static_cast<std::uint32_t>(index.chunks.size()));
    for (std::size_t i = 0; i + 1 < index.chunks.size(); ++i) {
        std::uint32_t rest = index.chunks[i].length - index.params.min_bytes;
        do {
            const auto low = static_cast<unsigned char>(rest & 0x7FU);
            rest >>= 7U;
            out += static_cast<char>(rest != 0 ? (low | 0x80U) : low);
        } while (rest != 0);
    }
    for (const Chunk& chunk : index.chunks) out.append(reinterpret_cast<const char*>(chunk.hash.data()), chunk.hash.size());
    return out;
}

std::optional<ChunkIndex> parse_chunk_index(std::string_view bytes) {
    if (!bytes.starts_with(MAGIC)) return std::nullopt;
    Reader in(bytes.substr(MAGIC.size()));
    std::uint8_t version = 0;
    std::uint8_t hash_bytes = 0;
    std::uint16_t zero = 1;
    ChunkIndex index;
    std::uint32_t count = 0;
    if (!in.take(version) || !in.take(hash_bytes) || !in.take(zero) || !in.take(index.params.min_bytes) ||
        !in.take(index.params.avg_bytes) || !in.take(index.params.max_bytes) || !in.take(index.file_size) ||
        !in.take(count)) {
        return std::nullopt;
    }
    if (version != CHUNK_INDEX_VERSION || hash_bytes != CHUNK_HASH_BYTES || zero != 0 ||
        !params_acceptable(index.params)) {
        return std::nullopt;
    }
    // Every chunk but the last is at least min bytes, and each takes its hash and at least one more
    // byte here: a count the file or the index cannot hold is refused before anything is reserved.
    const std::uint64_t most_by_size = index.file_size / index.params.min_bytes + 1;
    if ((count == 0) != (index.file_size == 0) || count > most_by_size ||
        count > in.left() / CHUNK_HASH_BYTES) {
        return std::nullopt;
    }
    index.chunks.resize(count);
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        std::uint32_t rest = 0;
        if (!in.varint(rest) || rest > index.params.max_bytes - index.params.min_bytes) return std::nullopt;
        Chunk& chunk = index.chunks[i];
        chunk.offset = offset;
        chunk.length = index.params.min_bytes + rest;
        offset += chunk.length;
        if (offset >= index.file_size) return std::nullopt;
    }
    if (count > 0) {
        Chunk& last = index.chunks.back();
        const std::uint64_t last_length = index.file_size - offset;
        if (last_length > index.params.max_bytes) return std::nullopt;
        last.offset = offset;
        last.length = static_cast<std::uint32_t>(last_length);
    }
    for (Chunk& chunk : index.chunks) {
        if (!in.bytes(chunk.hash.data(), chunk.hash.size())) return std::nullopt;
    }
    if (in.left() != 0) return std::nullopt;
    return index;
}

std::uint64_t max_chunk_index_bytes(std::uint64_t file_size, std::uint32_t min_bytes) {
    const std::uint64_t chunks = file_size / std::max<std::uint32_t>(min_bytes, 1) + 1;
    return HEADER_BYTES + chunks * (CHUNK_HASH_BYTES + MAX_VARINT_BYTES);
}

SignedIndexMap signed_indexes_of(const json::Value& manifest) {
    SignedIndexMap map;
    const json::Value* member = manifest.find(INDEX_MEMBER);
    const json::Object* entries = member != nullptr ? member->if_object() : nullptr;
    if (entries == nullptr) return map;
    for (const json::Member& entry : *entries) {
        const json::Value* sha = entry.value.find("sha256");
        const json::Value* size = entry.value.find("tamanho");
        const std::string* sha_text = sha != nullptr ? sha->if_string() : nullptr;
        const double* size_number = size != nullptr ? size->if_number() : nullptr;
        if (sha_text == nullptr || sha_text->size() != 64 || !is_lower_hex(*sha_text) || size_number == nullptr ||
            !(*size_number >= 0 && *size_number <= 9007199254740992.0) || *size_number != static_cast<double>(static_cast<std::uint64_t>(*size_number))) {
            continue;
        }
        map[entry.key] = SignedIndex{*sha_text, static_cast<std::uint64_t>(*size_number)};
    }
    return map;
}

}  // namespace veyra::update
