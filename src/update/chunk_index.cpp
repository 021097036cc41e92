/*
 * Writes and reads a two-part index of a file's chunks: a top with a header and one entry per
 * group of chunks, and a list with each chunk's length and hash. The encoder cuts the chunks into
 * groups and puts the SHA-256 of each group's list into its entry. On the reading side the top is
 * parsed first; resolve_chunk_index then groups the old copy's chunks by the same rule, reuses the
 * groups whose list hash matches and fetches the other lists through a callback. A failed check
 * gives nullopt, not a partial index. signed_indexes_of stands apart and collects hash and size
 * entries from a parsed manifest.
 */
#include "update/chunk_index.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

namespace veyra::update {

namespace {

constexpr std::string_view MAGIC = "V2IX";
constexpr std::size_t MAX_VARINT_BYTES = 10;
// Of a chunk's length: at most 4 MiB.
constexpr std::size_t MAX_LENGTH_VARINT_BYTES = 4;
// A merged fetch of the chunk list stays below this, so that a wholly changed file's list comes in
// pieces that each fit comfortably in memory.
constexpr std::uint64_t MAX_LIST_FETCH_BYTES = 1ULL << 20U;

// Seven bits a byte, lowest first, with the high bit set on all but the last: 300 goes out as 0xAC
// 0x02. Zero still takes one byte, because the loop tests after writing.
void put_varint(std::string& out, std::uint64_t value) {
    do {
        const auto low = static_cast<unsigned char>(value & 0x7FU);
        value >>= 7U;
        out += static_cast<char>(value != 0 ? (low | 0x80U) : low);
    } while (value != 0);
}

// The width written is that of T, lowest byte first whatever the host's order, so changing a
// field's type changes the format.
template <typename T>
void put(std::string& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((value >> (8U * i)) & 0xFFU);
}

// A cursor over borrowed bytes, which must outlive it. at_ never passes the end, so the size
// checks cannot wrap. A failed take() or bytes() leaves the cursor in place; a failed varint() may
// have advanced it.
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

    bool varint(std::uint64_t& value, std::size_t max_bytes = MAX_VARINT_BYTES) {
        value = 0;
        for (std::size_t i = 0; i < max_bytes && at_ < bytes_.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes_[at_++]);
            if (i == 9 && byte > 1) return false;  // past 64 bits
            value |= static_cast<std::uint64_t>(byte & 0x7FU) << (7U * i);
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

Sha256 sha256_of(std::string_view bytes) {
    Sha256 digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
    return digest;
}

// The cut depends on the chunk's own hash, not its position, so after a local change the groups
// can fall back into step with the old ones at a later cut; the cap bounds a group where no hash
// cuts. Encoder and resolver must share this rule, or equal content would give different list
// hashes.
bool ends_group(const Chunk& chunk, std::uint32_t chunks_so_far) {
    return chunk.hash.back() % CHUNK_GROUP_AVERAGE == 0 || chunks_so_far == CHUNK_GROUP_MAX;
}

struct GroupSpan {
    std::size_t first = 0;
    std::uint32_t count = 0;
};

std::vector<GroupSpan> group_spans(const std::vector<Chunk>& chunks) {
    std::vector<GroupSpan> spans;
    GroupSpan current;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        ++current.count;
        // The last chunk closes its group whatever its hash, so no chunk is left out; an empty
        // input gives no spans.
        if (ends_group(chunks[i], current.count) || i + 1 == chunks.size()) {
            spans.push_back(current);
            current = GroupSpan{i + 1, 0};
        }
    }
    return spans;
}

// Offsets are left out, so a group that merely moved within the file still gives the same bytes
// and the same hash.
void append_list(std::string& out, const std::vector<Chunk>& chunks, const GroupSpan& span) {
    for (std::size_t i = span.first; i < span.first + span.count; ++i) {
        put_varint(out, chunks[i].length);
        out.append(reinterpret_cast<const char*>(chunks[i].hash.data()), chunks[i].hash.size());
    }
}

// The chunks one group's list describes, offsets from `offset` on; nullopt unless it holds exactly
// `group.chunks` chunks of acceptable lengths adding up to `group.file_bytes`. Only the file's last
// chunk may be shorter than min.
std::optional<std::vector<Chunk>> parse_group(std::string_view list, const ChunkGroup& group, const ChunkParams& params,
                                              bool last_group, std::uint64_t offset) {
    Reader in(list);
    std::vector<Chunk> chunks(group.chunks);
    std::uint64_t bytes = 0;
    for (std::uint32_t i = 0; i < group.chunks; ++i) {
        std::uint64_t length = 0;
        if (!in.varint(length, MAX_LENGTH_VARINT_BYTES) || length == 0 || length > params.max_bytes) return std::nullopt;
        const bool file_end = last_group && i + 1 == group.chunks;
        if (!file_end && length < params.min_bytes) return std::nullopt;
        Chunk& chunk = chunks[i];
        chunk.offset = offset + bytes;
        chunk.length = static_cast<std::uint32_t>(length);
        if (!in.bytes(chunk.hash.data(), chunk.hash.size())) return std::nullopt;
        bytes += length;
    }
    if (in.left() != 0 || bytes != group.file_bytes) return std::nullopt;
    return chunks;
}

// True for empty text as well, so the caller checks the length itself.
bool is_lower_hex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

EncodedIndex encode_chunk_index(const ChunkIndex& index) {
    EncodedIndex out;
    const std::vector<GroupSpan> spans = group_spans(index.chunks);
    // Gathered apart because the header that precedes the entries states the total list size,
    // known only after the loop. No list offset is written: the parser gets it by adding up the
    // sizes.
    std::string entries;
    for (const GroupSpan& span : spans) {
        const std::size_t start = out.list.size();
        append_list(out.list, index.chunks, span);
        std::uint64_t file_bytes = 0;
        for (std::size_t i = span.first; i < span.first + span.count; ++i) file_bytes += index.chunks[i].length;
        put_varint(entries, span.count);
        put_varint(entries, file_bytes);
        put_varint(entries, out.list.size() - start);
        const Sha256 sha = sha256_of(std::string_view(out.list).substr(start));
        entries.append(reinterpret_cast<const char*>(sha.data()), sha.size());
    }
    out.top += MAGIC;
    // parse_index_top reads these fields in this order and at these widths; the two must change
    // together.
    put<std::uint8_t>(out.top, CHUNK_INDEX_VERSION);
    put<std::uint8_t>(out.top, static_cast<std::uint8_t>(CHUNK_HASH_BYTES));
    put<std::uint16_t>(out.top, 0);
    put(out.top, index.params.min_bytes);
    put(out.top, index.params.avg_bytes);
    put(out.top, index.params.max_bytes);
    put(out.top, index.file_size);
    put(out.top, static_cast<std::uint64_t>(out.list.size()));
    put(out.top, static_cast<std::uint32_t>(spans.size()));
    out.top += entries;
    return out;
}

std::optional<IndexTop> parse_index_top(std::string_view bytes) {
    if (!bytes.starts_with(MAGIC)) return std::nullopt;
    Reader in(bytes.substr(MAGIC.size()));
    std::uint8_t version = 0;
    std::uint8_t hash_bytes = 0;
    std::uint16_t zero = 1;
    IndexTop top;
    std::uint32_t count = 0;
    if (!in.take(version) || !in.take(hash_bytes) || !in.take(zero) || !in.take(top.params.min_bytes) ||
        !in.take(top.params.avg_bytes) || !in.take(top.params.max_bytes) || !in.take(top.file_size) ||
        !in.take(top.list_size) || !in.take(count)) {
        return std::nullopt;
    }
    if (version != CHUNK_INDEX_VERSION || hash_bytes != CHUNK_HASH_BYTES || zero != 0 || !params_acceptable(top.params))
        return std::nullopt;
    // Each group takes its hash and three more bytes at least: a count the top cannot hold is
    // refused before anything is reserved, as is one the file cannot hold.
    constexpr std::size_t SMALLEST_ENTRY = 3 + sizeof(Sha256);
    // Each group has at least one chunk, and only the file's last chunk may be shorter than
    // min_bytes. With 100000 bytes and a minimum of 16384 that allows 100000 / 16384 + 1 = 7
    // groups. The division relies on params_acceptable having run first.
    if ((count == 0) != (top.file_size == 0) || count > in.left() / SMALLEST_ENTRY ||
        count > top.file_size / top.params.min_bytes + 1) {
        return std::nullopt;
    }
    top.groups.resize(count);
    std::uint64_t file_bytes = 0;
    std::uint64_t list_bytes = 0;
    for (ChunkGroup& group : top.groups) {
        std::uint64_t chunks = 0;
        std::uint64_t group_bytes = 0;
        std::uint64_t group_list = 0;
        if (!in.varint(chunks) || !in.varint(group_bytes) || !in.varint(group_list) ||
            !in.bytes(group.list_sha.data(), group.list_sha.size())) {
            return std::nullopt;
        }
        // The chunk count is bounded first, which keeps the products after it small. A chunk's
        // list record is its hash plus a length of one to four bytes, hence the lower and upper
        // limits on the list size.
        if (chunks == 0 || chunks > CHUNK_GROUP_MAX || group_bytes == 0 || group_bytes > chunks * top.params.max_bytes ||
            group_list < chunks * (1 + CHUNK_HASH_BYTES) || group_list > chunks * (MAX_LENGTH_VARINT_BYTES + CHUNK_HASH_BYTES)) {
            return std::nullopt;
        }
        group.chunks = static_cast<std::uint32_t>(chunks);
        group.file_bytes = group_bytes;
        // A running sum, so the groups' lists lie end to end in ascending order; merging
        // neighbours in resolve_chunk_index depends on that.
        group.list_offset = list_bytes;
        group.list_bytes = static_cast<std::uint32_t>(group_list);
        file_bytes += group_bytes;
        list_bytes += group_list;
        if (file_bytes > top.file_size || list_bytes > top.list_size) return std::nullopt;
    }
    if (in.left() != 0 || file_bytes != top.file_size || list_bytes != top.list_size) return std::nullopt;
    return top;
}

std::optional<ResolvedIndex> resolve_chunk_index(const IndexTop& top, const std::vector<Chunk>& old_chunks,
                                                 const ChunkListFetch& fetch) {
    // The old copy's groups, by the SHA-256 of the list the publisher would have written for them.
    std::map<Sha256, GroupSpan> held;
    std::string scratch;
    for (const GroupSpan& span : group_spans(old_chunks)) {
        scratch.clear();
        append_list(scratch, old_chunks, span);
        // When two old groups have the same list the first stays; their lengths and hashes are
        // equal, so either would serve.
        held.emplace(sha256_of(scratch), span);
    }

    ResolvedIndex resolved;
    resolved.index.params = top.params;
    resolved.index.file_size = top.file_size;
    std::vector<std::optional<GroupSpan>> local(top.groups.size());
    std::vector<std::size_t> missing;
    for (std::size_t g = 0; g < top.groups.size(); ++g) {
        const auto found = held.find(top.groups[g].list_sha);
        if (found != held.end() && found->second.count == top.groups[g].chunks) {
            local[g] = found->second;
        } else {
            missing.push_back(g);
        }
    }

    // An old copy that shares no group with the new file ends here, before any fetch, so nullopt
    // does not always mean a bad index. An empty old_chunks passes on and has every list fetched.
    if (!old_chunks.empty() && !top.groups.empty() && missing.size() == top.groups.size()) return std::nullopt;

    // The missing groups' lists, neighbours fetched together.
    std::vector<std::optional<std::vector<Chunk>>> fetched(top.groups.size());
    for (std::size_t m = 0; m < missing.size();) {
        std::size_t end = m + 1;
        const ChunkGroup& first = top.groups[missing[m]];
        std::uint64_t range_end = first.list_offset + first.list_bytes;
        while (end < missing.size()) {
            const ChunkGroup& next = top.groups[missing[end]];
            const std::uint64_t next_end = next.list_offset + next.list_bytes;
            // Lists at 0 to 1000 and 1500 to 2500 leave a gap of 500; if that is below
            // LIST_MERGE_GAP, one request of 2500 bytes covers both, the gap included. Offsets
            // ascend, so the subtraction cannot wrap. The size limit only stops merging: a single
            // list is fetched whatever its size.
            if (next.list_offset - range_end >= LIST_MERGE_GAP || next_end - first.list_offset > MAX_LIST_FETCH_BYTES) break;
            range_end = next_end;
            ++end;
        }
        const ListRange range{first.list_offset, range_end - first.list_offset};
        const std::optional<std::string> bytes = fetch(range);
        // The exact length matters: the substr calls below cut by offsets within this range.
        if (!bytes || bytes->size() != range.length) return std::nullopt;
        resolved.list_bytes_fetched += range.length;
        ++resolved.list_requests;
        for (std::size_t k = m; k < end; ++k) {
            const ChunkGroup& group = top.groups[missing[k]];
            const std::string_view list = std::string_view(*bytes).substr(group.list_offset - range.offset, group.list_bytes);
            if (sha256_of(list) != group.list_sha) return std::nullopt;
            // The offsets start at 0 here because the assembly below sets the final ones, once the
            // lengths of all earlier groups are known.
            fetched[missing[k]] = parse_group(list, group, top.params, missing[k] + 1 == top.groups.size(), 0);
            if (!fetched[missing[k]]) return std::nullopt;
        }
        m = end;
    }

    std::vector<Chunk>& chunks = resolved.index.chunks;
    std::uint64_t offset = 0;
    // Joins the groups in file order and gives each chunk its offset in the new file: after a
    // first group of 50000 bytes, the next chunk gets 50000, wherever the old copy held it. A
    // group without a local span was in missing, so its fetched list is set by now.
    for (std::size_t g = 0; g < top.groups.size(); ++g) {
        if (local[g]) {
            for (std::size_t i = local[g]->first; i < local[g]->first + local[g]->count; ++i) {
                chunks.push_back(Chunk{offset, old_chunks[i].length, old_chunks[i].hash});
                offset += old_chunks[i].length;
            }
        } else {
            for (Chunk chunk : *fetched[g]) {
                chunk.offset = offset;
                chunks.push_back(chunk);
                offset += chunk.length;
            }
        }
    }
    // Reused groups were matched by hash and chunk count only; this sum holds their lengths
    // against the file size.
    if (offset != top.file_size) return std::nullopt;
    return resolved;
}

// Runs the resolver with no old chunks, so each group counts as missing and its list passes the
// same hash and length checks as a fetched one.
std::optional<ChunkIndex> parse_chunk_index(std::string_view top_bytes, std::string_view list) {
    const std::optional<IndexTop> top = parse_index_top(top_bytes);
    if (!top || list.size() != top->list_size) return std::nullopt;
    const ChunkListFetch from_list = [list](const ListRange& range) -> std::optional<std::string> {
        // The list has exactly list_size bytes and the groups' ranges add up to that, so the range
        // stays inside it.
        return std::string(list.substr(range.offset, range.length));
    };
    std::optional<ResolvedIndex> resolved = resolve_chunk_index(*top, {}, from_list);
    if (!resolved) return std::nullopt;
    return std::move(resolved->index);
}

SignedIndexMap signed_indexes_of(const json::Value& manifest) {
    SignedIndexMap map;
    const json::Value* member = manifest.find(INDEX_MEMBER);
    const json::Object* entries = member != nullptr ? member->if_object() : nullptr;
    // A missing member, or one that is not an object, gives an empty map; below, a malformed entry
    // is skipped without losing the others.
    if (entries == nullptr) return map;
    for (const json::Member& entry : *entries) {
        const json::Value* sha = entry.value.find("sha256");
        const json::Value* size = entry.value.find("tamanho");
        const std::string* sha_text = sha != nullptr ? sha->if_string() : nullptr;
        const double* size_number = size != nullptr ? size->if_number() : nullptr;
        // The range is tested before the cast, since converting a negative or too large double to
        // an integer is undefined. The limit is 2^53, up to which a double holds every whole
        // number exactly. 1536.5 is cast to 1536, no longer compares equal and is refused.
        const bool whole = size_number != nullptr && *size_number >= 0 && *size_number <= 9007199254740992.0 &&
                           *size_number == static_cast<double>(static_cast<std::uint64_t>(*size_number));
        if (sha_text == nullptr || sha_text->size() != 64 || !is_lower_hex(*sha_text) || !whole) continue;
        map[entry.key] = SignedIndex{*sha_text, static_cast<std::uint64_t>(*size_number)};
    }
    return map;
}

}  // namespace veyra::update
