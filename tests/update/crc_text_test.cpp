// The CRC text form and file hashing.
#include "update/crc_text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/temp_dir.hpp"
#include "support/digests.hpp"

namespace veyra::update {
namespace {

// Zero still gives one digit; a form padded to eight digits would fail every case here but
// 0xFFFFFFFF.
TEST(CrcText, IsLowercaseHexWithoutLeadingZeros) {
    EXPECT_EQ(crc_text(0), "0");
    EXPECT_EQ(crc_text(0xABCD), "abcd");
    EXPECT_EQ(crc_text(0x0000001F), "1f");
    EXPECT_EQ(crc_text(0xFFFFFFFF), "ffffffff");
}

TEST(CrcOfFile, MatchesAnIndependentCrcAcrossChunkBoundaries) {
    testing::TempDir dir;
    // Empty, one byte, and sizes on both sides of the 1 MiB reading piece.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, CRC_CHUNK_BYTES - 1, CRC_CHUNK_BYTES,
                                   CRC_CHUNK_BYTES + 1, 3 * CRC_CHUNK_BYTES + 7}) {
        std::string content(size, '\0');
        // 131 is odd, so the bytes pass through all 256 values before repeating, and size shifts
        // the start: size 1 writes the single byte 1.
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131U + size) & 0xFFU);
        const auto path = dir.write("f" + std::to_string(size), content);
        EXPECT_EQ(crc32_of(path), testing::crc_text_of(content)) << size;
    }
    EXPECT_EQ(crc32_of(dir.write("empty", "")), "0");
    // The standard CRC-32 check value for these nine digits, a fixed answer that does not depend
    // on the helper used in the loop.
    EXPECT_EQ(crc32_of(dir.write("abc", "123456789")), "cbf43926");
}

// nullopt keeps an unreadable path distinct from an empty file, whose CRC text is "0".
TEST(CrcOfFile, AFileThatCannotBeReadGivesNothing) {
    testing::TempDir dir;
    EXPECT_EQ(crc32_of(dir.path() / "missing"), std::nullopt);
    EXPECT_EQ(crc32_of(dir.path()), std::nullopt);  // a folder
}

}  // namespace
}  // namespace veyra::update
