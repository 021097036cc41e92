// What a download needs to continue a ".part": the server's Content-Range read strictly, header
// lines, which leftovers are worth continuing, and the kept bytes folded as a whole download would.
#include "update/resume.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "support/digests.hpp"
#include "support/temp_dir.hpp"
#include "update/crc_text.hpp"

namespace veyra::update {
namespace {

// Both ends of a range are inclusive and count from 0, so "0-0/1" is a valid single byte, while
// "10-100/100" is not, the last byte of 100 being number 99. Surrounding blanks, the case of the
// unit and an unknown total "*" are accepted.
TEST(ContentRange, OnlyAWellFormedByteRangeGivesItsStart) {
    const struct {
        const char* value;
        std::optional<std::uint64_t> start;
    } cases[] = {
        {"bytes 1048576-3145727/3145728", 1048576},
        {"  bytes 0-0/1\r\n", 0},
        {"BYTES 5-9/*", 5},
        {"bytes 268435456-268435456/268435457", 268435456},
        {"bytes */3145728", std::nullopt},   // what a 416 carries
        {"bytes 10-9/100", std::nullopt},    // ends before it starts
        {"bytes 10-100/100", std::nullopt},  // ends past the total
        {"bytes 10-/100", std::nullopt},
        {"bytes -10/100", std::nullopt},
        {"bytes 1x-5/10", std::nullopt},
        {"bytes 99999999999999999999-1/2", std::nullopt},  // beyond 64 bits
        {"items 0-9/10", std::nullopt},
        {"bytes=0-9/10", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(content_range_start(c.value), c.start) << '"' << c.value << '"';
}

TEST(HeaderValue, MatchesTheNameInAnyCaseAndTrimsTheValue) {
    EXPECT_EQ(header_value("Content-Range: bytes 0-1/2\r\n", "content-range"), "bytes 0-1/2");
    EXPECT_EQ(header_value("content-range:bytes 0-1/2", "Content-Range"), "bytes 0-1/2");
    // The name has to end at the colon; a longer name that merely begins with the wanted one is a
    // different header.
    EXPECT_EQ(header_value("Content-Range-Extra: x\r\n", "Content-Range"), std::nullopt);
    EXPECT_EQ(header_value("HTTP/1.1 206 Partial Content\r\n", "Content-Range"), std::nullopt);
    EXPECT_EQ(header_value("\r\n", "Content-Range"), std::nullopt);
}

// Both bounds are inclusive, so each is tested at its exact value and one byte outside it.
TEST(WorthContinuing, FromOneMebibyteUpToTheLimit) {
    EXPECT_FALSE(worth_continuing(RESUME_MIN_BYTES - 1, 16U << 20U));
    EXPECT_TRUE(worth_continuing(RESUME_MIN_BYTES, 16U << 20U));
    EXPECT_TRUE(worth_continuing(16U << 20U, 16U << 20U));
    EXPECT_FALSE(worth_continuing((16U << 20U) + 1, 16U << 20U));  // longer than any file may be
}

TEST(FoldKeptBytes, GivesTheDigestsOfThePrefixAndFailsPastTheEnd) {
    testing::TempDir dir;
    // Three full buffers of 262144 bytes and 5 more, 786437 in all. The prefix below stops 3 bytes
    // short of that, so folding it takes three whole buffers and a last piece of 2 bytes.
    std::string content(3 * 256 * 1024 + 5, '\0');
    // i * 7 alone repeats every 256 bytes; the i >> 10 term makes neighbouring KiB differ. Byte 0
    // is 0, for example, and byte 1024 is 1.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 7U + (i >> 10U)) & 0xFFU);
    const auto part = dir.write("f.part", content);
    std::array<char, 256 * 1024> buffer{};
    const std::size_t prefix = content.size() - 3;

    platform::PartFile held(part);
    std::uint32_t crc = 0;
    // Owned by a unique_ptr because a failing ASSERT returns from the test early, and the context
    // must still be freed.
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> sha(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    ASSERT_EQ(EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr), 1);
    ASSERT_TRUE(fold_kept_bytes(held, prefix, crc, sha.get(), buffer.data(), buffer.size()));
    // Compared with the digest of the prefix alone, so folding even one of the 3 remaining bytes
    // would show.
    EXPECT_EQ(crc_text(crc), testing::crc_text_of(content.substr(0, prefix)));
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(sha.get(), digest.data(), &length);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        static constexpr char HEX[] = "0123456789abcdef";
        // High half first: a byte 0xA7 becomes "a7".
        hex += HEX[digest[i] >> 4U];
        hex += HEX[digest[i] & 0xFU];
    }
    EXPECT_EQ(hex, testing::sha256_hex_of(content.substr(0, prefix)));

    std::uint32_t ignored_crc = 0;
    // EVP_DigestFinal_ex ended the first digest, so the context must be initialised again before
    // it can take more bytes.
    ASSERT_EQ(EVP_DigestInit_ex(sha.get(), EVP_sha256(), nullptr), 1);
    // Asks for 786438 bytes of a file that has 786437. A short file must give false, not the
    // digest of what was there.
    EXPECT_FALSE(fold_kept_bytes(held, content.size() + 1, ignored_crc, sha.get(), buffer.data(), buffer.size()));
}

}  // namespace
}  // namespace veyra::update
