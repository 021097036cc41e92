// Strict base64: the only bytes accepted are those the text spells in exactly one way.
#include "trust/base64.hpp"

#include <gtest/gtest.h>

#include <random>

namespace veyra::trust {
namespace {

// The last case reaches the two symbols that are neither letters nor digits: FB FF splits into the
// values 62, 63 and 60, spelled "+/8".
TEST(Base64, DecodesCanonicalTexts) {
    const std::pair<const char*, std::string> cases[] = {
        {"", ""},         {"Zg==", "f"},        {"Zm8=", "fo"},   {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"}, {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"}, {"+/8=", "\xFB\xFF"},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(base64_decode(text), bytes) << text;
        EXPECT_EQ(base64_encode(bytes), text);
    }
}

// "Zh==" and "Zm9=" have the right shape but leave non-zero bits after the last byte: 'h' is
// 100001, and its low four bits should be 0000, as in "Zg==".
TEST(Base64, RefusesEveryOtherSpelling) {
    const char* const cases[] = {
        "Zg",        "Zg=",       "Zg===",     "Z===",      "====",     "Zg==Zg==", "Zm9v\n",   "Zm9v\r\n",
        " Zm9v",     "Zm 9v",     "Zm9v\t",    "Zm-v",      "Zm_v",     "Zh==",     "Zm9=",     "Zg=a",
        "Zm9vYg==\n",
    };
    for (const char* text : cases) {
        EXPECT_THROW((void)base64_decode(text), Base64Error) << text;
    }
    // The explicit length keeps the zero bytes, which a C string would cut off.
    EXPECT_THROW((void)base64_decode(std::string_view("Zg==\0\0\0\0", 8)), Base64Error);
}

// The fixed seed repeats the same bytes, and lengths 0 to 79 meet each padding.
TEST(Base64, RoundTripsAnyBytes) {
    std::mt19937 random(7);
    for (std::size_t length = 0; length < 80; ++length) {
        std::string bytes(length, '\0');
        for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
        EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes) << length;
    }
}

}  // namespace
}  // namespace veyra::trust
