// The moments a signed manifest may name, read and written.
#include "trust/signed_time.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace veyra::trust {
namespace {

// The zone offset is subtracted from the written clock time, so a row may cross midnight: 23:59:40
// at -05:47 on the 5th is 05:46:40 UTC on the 6th. A fraction is cut off, not rounded, which is
// why .999 still gives the same second.
TEST(SignedTime, ReadsEachFormToTheSameInstantAndRefusesEverythingElse) {
    constexpr std::int64_t MOMENT = 1'765'000'000;  // 2025-12-06T05:46:40Z
    const struct {
        const char* text;
        // Holds nullopt where the text must be refused.
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"2025-12-06T05:46:40Z", MOMENT},
        {"2025-12-06t05:46:40z", MOMENT},
        {"2025-12-06T05:46:40.999Z", MOMENT},
        {"2025-12-06T02:46:40-03:00", MOMENT},
        {"2025-12-06T15:16:40+09:30", MOMENT},
        {"2025-12-05T23:59:40-05:47", MOMENT},
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59Z", -1},
        {"2024-02-29T00:00:00Z", 1'709'164'800},
        {"9999-12-31T23:59:59Z", 253'402'300'799},
        // A moment must say its zone, its seconds and nothing more.
        {"2025-12-06T05:46:40", std::nullopt},
        {"2025-12-06", std::nullopt},
        {"2025-12-06T05:46Z", std::nullopt},
        {"2025-12-06 05:46:40Z", std::nullopt},
        {"2025-12-06T05:46:40+0300", std::nullopt},
        {"2025-12-06T05:46:40+03", std::nullopt},
        {"2025-12-06T05:46:40.Z", std::nullopt},
        {"2025-12-06T05:46:40Z ", std::nullopt},
        {" 2025-12-06T05:46:40Z", std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2025-13-01T00:00:00Z", std::nullopt},
        {"2025-12-06T24:00:00Z", std::nullopt},
        {"2025-12-06T05:60:00Z", std::nullopt},
        {"2025-12-06T05:46:60Z", std::nullopt},
        {"2025-12-06T05:46:40+24:00", std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt},
        {"+2025-12-06T05:46:40Z", std::nullopt},
        {"\xEF\xBC\x92"
         "025-12-06T05:46:40Z",
         std::nullopt},  // a full-width digit
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_signed_time(c.text), c.seconds) << c.text;
    // The fraction is well formed, so its length alone gets it refused; three digits pass in the
    // table above.
    EXPECT_EQ(parse_signed_time("2025-12-06T05:46:40." + std::string(60, '1') + "Z"), std::nullopt);
}

TEST(SignedTime, WritesUtcThatReadsBackToTheSameSecond) {
    EXPECT_EQ(signed_time_text(1'765'000'000), "2025-12-06T05:46:40Z");
    EXPECT_EQ(signed_time_text(0), "1970-01-01T00:00:00Z");
    // One second before the epoch belongs to the previous day, so the split into days must round
    // down; truncating toward zero would land on 1970-01-01.
    EXPECT_EQ(signed_time_text(-1), "1969-12-31T23:59:59Z");
    // These are the start of the day before the epoch, the leap day 2000-02-29, the last second of
    // 2099 and the last of year 9999. The explicit type gives the braced list a single element
    // type, which its deduction needs.
    for (const std::int64_t seconds : {std::int64_t{-86'400}, std::int64_t{951'782'400}, std::int64_t{4'102'444'799},
                                       std::int64_t{253'402'300'799}}) {
        EXPECT_EQ(parse_signed_time(signed_time_text(seconds)), seconds) << seconds;
    }
}

}  // namespace
}  // namespace veyra::trust
