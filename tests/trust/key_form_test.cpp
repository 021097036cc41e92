// Which texts are release keys worth trusting. Small-order points decode and the verification
// takes them, which is exactly why a key of the launcher's own must never be one.
#include "trust/key_form.hpp"

#include <gtest/gtest.h>

#include <string>

#include "signing.hpp"

namespace veyra::trust {
namespace {

// Checks two functions against one table: key_form names what a text is, and release_public_key
// hands out a key only when that answer is Usable.
TEST(KeyForm, OnlyAPointOutsideTheSmallSubgroupIsUsable) {
    struct Row {
        const char* name;
        std::string hex;
        KeyForm form;
    };
    // The hex holds y in little-endian order, and the top bit of the last byte is the sign of x.
    // "01" followed by zeros is therefore y = 1, and a final "80" sets only the sign. With p =
    // 2^255 - 19 written as "ed", ff bytes and "7f", the row starting with "ec" is p - 1.
    const Row rows[] = {
        {"RFC 8032 test 1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", KeyForm::Usable},
        {"upper case", "D75A980182B10AB7D54BFED3C964073A0EE172F3DAA62325AF021A68F707511A", KeyForm::Usable},
        {"a fresh key", release::SigningKey::generate().public_key_hex(), KeyForm::Usable},
        {"too short", "d75a98", KeyForm::NotHex},
        {"not hexadecimal", std::string(63, '0') + "x", KeyForm::NotHex},
        {"zero bytes: order 4", std::string(64, '0'), KeyForm::SmallOrder},
        {"order 4, sign bit set", std::string(62, '0') + "80", KeyForm::SmallOrder},
        {"neutral point", "01" + std::string(62, '0'), KeyForm::SmallOrder},
        {"order 2", "ec" + std::string(60, 'f') + "7f", KeyForm::SmallOrder},
        {"order 8", "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a", KeyForm::SmallOrder},
        {"order 8, other", "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05", KeyForm::SmallOrder},
        {"y without a square root", "02" + std::string(62, '0'), KeyForm::NotAPoint},
        {"y equal to p", "ed" + std::string(60, 'f') + "7f", KeyForm::NotAPoint},
        {"x = 0 with the sign bit", "01" + std::string(60, '0') + "80", KeyForm::NotAPoint},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(key_form(row.hex), row.form);
        const std::optional<PublicKey> key = release_public_key(row.hex);
        EXPECT_EQ(key.has_value(), row.form == KeyForm::Usable);
        if (key) {
            // A usable key has the same bytes the plain hex reader gives, so the stricter function
            // only refuses and never alters.
            EXPECT_EQ(key, public_key_from_hex(row.hex));
        }
    }
}

}  // namespace
}  // namespace veyra::trust
