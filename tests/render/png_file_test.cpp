/*
 * Feeds render::read_png_file files written to a temporary directory. One test checks the
 * premultiplied words decoded from a good file; the other checks that damaged, foreign, oversized
 * and absent files give an empty optional. For the oversized case, crc32_of recomputes the
 * checksum of a header whose size fields were overwritten.
 */
#include <png.h>

#include <cstring>

#include <gtest/gtest.h>

#include "render/png_file.hpp"
#include "support/pixels.hpp"
#include "support/temp_dir.hpp"

namespace veyra {
namespace {

using testing::encode_png;

// Bitwise CRC-32 as PNG uses it, low bit first: 0u - (crc & 1u) is all ones or zero, so the
// polynomial is applied without a branch.
std::uint32_t crc32_of(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST(PngFile, DecodesToPremultipliedArgb) {
    testing::TempDir dir;
    const auto file = dir.write("i.png", encode_png(2, 1, {255, 0, 0, 255, 200, 100, 50, 128}));
    const auto pixels = render::read_png_file(file);
    ASSERT_TRUE(pixels.has_value());
    ASSERT_EQ(pixels->width, 2);
    ASSERT_EQ(pixels->height, 1);
    EXPECT_EQ(pixels->at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixels->at(1, 0), 0x80643219u);  // 200*128/255 = 100.4, 100*128/255 = 50.2, 50*128/255 = 25.1
}

TEST(PngFile, RefusesWhatIsNotAWholeSmallPng) {
    testing::TempDir dir;
    const std::string good = encode_png(4, 4, std::vector<std::uint8_t>(64, 200));
    // A header claiming 20000 x 20000 pixels: refused before any pixel memory is taken.
    std::string huge = encode_png(1, 1, {0, 0, 0, 0});
    const unsigned char side[4] = {0x00, 0x00, 0x4E, 0x20};
    std::memcpy(huge.data() + 16, side, 4);
    std::memcpy(huge.data() + 20, side, 4);
    const std::uint32_t crc = crc32_of(std::string_view(huge).substr(12, 17));  // IHDR type and data
    // The CRC is stored high byte first. Left stale, it could get the file refused for its
    // checksum, leaving the size limit untested.
    for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a png", "GIF89a......"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"too large", huge},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(render::read_png_file(dir.write("f.png", c.bytes)).has_value()) << c.name;
    }
    EXPECT_FALSE(render::read_png_file(dir.path() / "missing.png").has_value());
}

}  // namespace
}  // namespace veyra
