#include "update/crc_text.hpp"

#include <libdeflate.h>

#include <array>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>

#include "base/thread_slot.hpp"
#include "platform/platform.hpp"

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
    platform::FileReader in(path);
    if (!in.is_open()) return std::nullopt;
    std::uint32_t crc = 0;
    for (;;) {
        const std::optional<std::size_t> got = in.read(buffer.get(), CRC_CHUNK_BYTES);
        if (!got) return std::nullopt;
        if (*got == 0) return crc_text(crc);
        crc = libdeflate_crc32(crc, buffer.get(), *got);
    }
}

}  // namespace veyra::update
