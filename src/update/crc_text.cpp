#include "update/crc_text.hpp"

#include <libdeflate.h>

#include <array>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <new>

#include "base/thread_slot.hpp"

namespace veyra::update {

std::string crc_text(std::uint32_t crc) {
    static constexpr std::string_view digits = "0123456789abcdef";
    std::array<char, 8> reversed{};
    std::size_t n = 0;
    do {
        reversed[n++] = digits[crc & 0xFU];
        crc >>= 4U;
    } while (crc != 0);
    std::string text;
    text.reserve(n);
    while (n > 0) text.push_back(reversed[--n]);
    return text;
}

std::uint32_t crc32_update(std::uint32_t crc, std::string_view bytes) {
    return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

std::optional<std::string> crc32_of(const std::filesystem::path& path) {
    // One buffer per thread: the pool hashes thousands of files and should not allocate for each.
    // Page-aligned, because the kernel copies from the page cache measurably faster into it.
    // Aligned operator new rather than std::aligned_alloc, which Windows' C runtime lacks.
    constexpr std::align_val_t page{4096};
    struct FreeAligned {
        void operator()(char* p) const { ::operator delete(p, page); }
    };
    using Buffer = std::unique_ptr<char, FreeAligned>;
    static ThreadSlot<Buffer>& slot = *new ThreadSlot<Buffer>();
    Buffer* kept = nullptr;
    try {
        kept = &slot.get();
    } catch (const std::exception&) {
        return std::nullopt;  // no memory left even for the slot
    }
    Buffer& buffer = *kept;
    if (!buffer) buffer.reset(static_cast<char*>(::operator new(CRC_CHUNK_BYTES, page, std::nothrow)));
    if (!buffer) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::uint32_t crc = 0;
    while (true) {
        in.read(buffer.get(), static_cast<std::streamsize>(CRC_CHUNK_BYTES));
        const std::streamsize got = in.gcount();
        if (got > 0) crc = libdeflate_crc32(crc, buffer.get(), static_cast<std::size_t>(got));
        if (in.eof()) break;
        if (!in) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    return crc_text(crc);
}

}  // namespace veyra::update
