/*
 * Feeds ISO 8601 strings to parse_iso8601 and countdown_txt and compares what comes back with
 * tables of expected moments and texts. Passing NOW as the clock keeps those results the same
 * whenever the tests run; the last test leaves the clock out to exercise the default. Cases about
 * the time left state a distance from NOW, which iso_after turns into a string, while cases about
 * notation write the string by hand. A refused string and a launch too near or past both show up
 * as an empty optional, so several tests take care to tell the two apart.
 */
#include "screen/countdown.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace veyra::screen {
namespace {

using namespace std::chrono;

// 2026-12-17 20:00:00 UTC, the "now" of every case below.
const system_clock::time_point NOW = sys_days{year{2026} / December / 17} + hours{20};

std::string iso_after(system_clock::duration ahead) {
    // Written in UTC with microseconds, so fractions of a second reach the parser.
    const auto at = floor<microseconds>(NOW + ahead);
    // Flooring to the day leaves a time of day from zero up to just under 24 hours, which hh_mm_ss
    // splits into fields. An offset of 1 day 5 h 30 min lands on 2026-12-19T01:30:00.000000Z.
    const auto day = floor<days>(at);
    const year_month_day ymd{day};
    const hh_mm_ss<microseconds> t{at - day};
    char buf[64];
    // The casts give each argument the exact type its conversion expects, since the count types of
    // chrono durations differ between platforms. The six-digit padding matters: 5 microseconds
    // must come out as .000005, because .5 would read as half a second.
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02lld.%06lldZ", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), long(t.hours().count()), long(t.minutes().count()),
                  static_cast<long long>(t.seconds().count()), static_cast<long long>(t.subseconds().count()));
    return buf;
}

// Two units are shown and the rest is dropped: days and hours from one full day on, hours and
// minutes below it. So 29 h 30 min reads 1d 5h, exactly 24 h reads 1d 0h, and one second less
// switches to 23h 59min.
TEST(CountdownTest, TimeLeftReadsInEachLanguagesForm) {
    const struct {
        system_clock::duration ahead;
        const char* pt;
        const char* en;
        const char* es;
    } cases[] = {
        {days{1} + hours{5} + minutes{30}, "Faltam 1d 5h", "1d 5h left", "Faltan 1d 5h"},
        {hours{5} + minutes{30}, "Faltam 5h 30min", "5h 30min left", "Faltan 5h 30min"},
        {seconds{59}, "Faltam 0h 0min", "0h 0min left", "Faltan 0h 0min"},
        {days{1}, "Faltam 1d 0h", "1d 0h left", "Faltan 1d 0h"},
        {days{1} - seconds{1}, "Faltam 23h 59min", "23h 59min left", "Faltan 23h 59min"},
        // The fraction is dropped, not rounded: 3599.999 s is still under the hour.
        {hours{1} - milliseconds{1}, "Faltam 0h 59min", "0h 59min left", "Faltan 0h 59min"},
        {days{400} + hours{23} + minutes{59}, "Faltam 400d 23h", "400d 23h left", "Faltan 400d 23h"},
        {seconds{1}, "Faltam 0h 0min", "0h 0min left", "Faltan 0h 0min"},
    };
    for (const auto& c : cases) {
        const std::string iso = iso_after(c.ahead);
        // Adds the generated string to the message of any comparison below that fails, as the
        // table row itself holds only an offset.
        SCOPED_TRACE(iso);
        EXPECT_EQ(countdown_txt(iso, "pt", NOW), c.pt);
        EXPECT_EQ(countdown_txt(iso, "en", NOW), c.en);
        EXPECT_EQ(countdown_txt(iso, "es", NOW), c.es);
        // A language without forms of its own reads Portuguese.
        EXPECT_EQ(countdown_txt(iso, "fr", NOW), c.pt);
        // An empty language code takes the same route as an unknown one.
        EXPECT_EQ(countdown_txt(iso, "", NOW), c.pt);
    }
}

// Together with the one-second row of the test above, this pins the limit: 1 s ahead still gives a
// text, 999 ms ahead gives none although the moment has not yet come.
TEST(CountdownTest, NoCountdownUnlessAWholeSecondIsLeft) {
    for (const system_clock::duration ahead :
         {system_clock::duration{seconds{0}}, system_clock::duration{milliseconds{999}},
          system_clock::duration{-seconds{1}}, system_clock::duration{-days{3650}}}) {
        const std::string iso = iso_after(ahead);
        EXPECT_EQ(countdown_txt(iso, "pt", NOW), std::nullopt) << iso;
    }
}

TEST(CountdownTest, OneMomentWrittenWithAnOffsetInUtcOrWithoutOffsetIsTheSame) {
    const std::optional<Instant> local = parse_iso8601("2026-12-17T20:00:00-03:00");
    // Two empty optionals compare equal, so without this check a parser that refused all three
    // strings would pass the comparisons below.
    ASSERT_TRUE(local);
    EXPECT_EQ(parse_iso8601("2026-12-17T23:00:00Z"), local);
    EXPECT_EQ(parse_iso8601("2026-12-17T23:00:00"), local);
    // 20:00 at three hours behind UTC is 23:00 UTC, three hours after NOW.
    EXPECT_EQ(countdown_txt("2026-12-17T20:00:00-03:00", "pt", NOW), "Faltam 3h 0min");
    EXPECT_EQ(countdown_txt("2026-12-17T23:00:00Z", "pt", NOW), "Faltam 3h 0min");
    EXPECT_EQ(countdown_txt("2026-12-17T23:00:00", "pt", NOW), "Faltam 3h 0min");
}

// An offset is subtracted to reach UTC, and the date must follow: 01:00 at +05:00 is 20:00 on the
// day before, and 23:00 at -02:00 on 31 December is 01:00 on 1 January of the next year.
TEST(CountdownTest, AcceptedFormsNameTheirMoment) {
    const sys_days dec17{year{2026} / December / 17};
    const struct {
        const char* iso;
        // Instant has to hold microseconds from year 1 to the end of year 9999, a range that a
        // 64-bit count of nanoseconds cannot cover.
        Instant expected;
    } cases[] = {
        {"2026-12-17", Instant{dec17}},
        {"2026-12-17T23:05", Instant{dec17} + hours{23} + minutes{5}},
        {"2026-12-17 23:05:09", Instant{dec17} + hours{23} + minutes{5} + seconds{9}},
        {"2026-12-17t23:05:09z", Instant{dec17} + hours{23} + minutes{5} + seconds{9}},
        {"2026-12-17T23:05:09.5", Instant{dec17} + hours{23} + minutes{5} + seconds{9} + milliseconds{500}},
        {"2026-12-17T23:05:09,25Z", Instant{dec17} + hours{23} + minutes{5} + seconds{9} + milliseconds{250}},
        // Digits beyond the microsecond are dropped, never rounded up.
        {"2026-12-17T23:05:09.1234569Z", Instant{dec17} + hours{23} + minutes{5} + seconds{9} + microseconds{123456}},
        {"2026-12-17T23:05+0130", Instant{dec17} + hours{21} + minutes{35}},
        {"2026-12-17T23:05+01", Instant{dec17} + hours{22} + minutes{5}},
        {"2026-12-17T01:00:00+05:00", Instant{dec17} - hours{4}},
        {"2026-12-31T23:00:00-02:00", Instant{sys_days{year{2027} / January / 1}} + hours{1}},
        {"2024-02-29T00:00:00Z", Instant{sys_days{year{2024} / February / 29}}},
        {"2000-02-29", Instant{sys_days{year{2000} / February / 29}}},
        {"0001-01-01", Instant{sys_days{year{1} / January / 1}}},
        {"9999-12-31T23:59:59.999999Z", Instant{sys_days{year{9999} / December / 31}} + days{1} - microseconds{1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_iso8601(c.iso), c.expected) << c.iso;
}

TEST(CountdownTest, AnythingElseGivesNoCountdown) {
    // Extra fraction digits are otherwise accepted and dropped, and the moment is later than NOW,
    // so length is the one reason left to refuse this string.
    const std::string too_long = "2026-12-17T23:05:09." + std::string(ISO_MAX_LEN, '0') + "Z";
    const char* cases[] = {
        "",
        " 2026-12-17",
        "2026-12-17 ",
        "2026-12-17T",
        "2026-12-17T23",
        "2026-12-17T23:5",
        "2026-12-17T23:05:",
        "2026-12-17T23:05:09.",
        "2026-12-17T23:05.5",
        "2026-12-17Z",
        "2026-12-17T23:05:09Zjunk",
        "2026-12-17T23:05:09 Z",
        "2026-12-17T23:05:09+3",
        "2026-12-17T23:05:09+03:0",
        "2026-12-17T23:05:09+03:00:00",
        "2026-12-17T23:05:09+24:00",
        "2026-12-17T23:05:09-03:60",
        "2026-12-17T24:00:00",
        "2026-12-17T23:60:00",
        "2026-12-17T23:59:60",
        "2026-13-01",
        "2026-00-10",
        "2026-12-00",
        "2026-12-32",
        "2026-02-29",
        "1900-02-29",
        "2026-04-31",
        "0000-01-01",
        "10000-01-01",
        "2026-1-17",
        "20261217",
        "2026/12/17",
        "26-12-17",
        "+2026-12-17",
        "2026-12-17T23:05:09\xef\xbc\x9a",
        "\xef\xbc\x92\xef\xbc\x90\xef\xbc\x92\xef\xbc\x96-12-17",  // full-width digits
        "amanha",
        "2026-12-1x",
    };
    // Every case that could name a moment lies in the future of the clock's earliest time, so only
    // the reading can refuse it.
    const auto long_ago = system_clock::time_point::min();
    for (const char* iso : cases) {
        EXPECT_EQ(parse_iso8601(iso), std::nullopt) << iso;
        EXPECT_EQ(countdown_txt(iso, "pt", NOW), std::nullopt) << iso;
        // With NOW alone, a date such as 2026-02-29 would give no text even if it were wrongly
        // accepted, because it would already be past.
        EXPECT_EQ(countdown_txt(iso, "pt", long_ago), std::nullopt) << iso;
    }
    EXPECT_EQ(countdown_txt(too_long, "pt", NOW), std::nullopt);
    // The explicit length carries the NUL into the string. A reader that stopped there would see
    // 2027-01-01, a valid future date, and return a countdown.
    EXPECT_EQ(countdown_txt(std::string("2027-01-01\0T00:00", 16), "pt", NOW), std::nullopt);
}

TEST(CountdownTest, LaunchesInTheLastYearCountWithoutOverflow) {
    // Nanoseconds from now to the year 9999 would not fit the clock's own counter.
    const auto span = sys_days{year{9999} / December / 17} - sys_days{year{2026} / December / 17};
    EXPECT_EQ(countdown_txt("9999-12-17T20:00:00Z", "en", NOW), std::to_string(span.count()) + "d 0h left");
    // 21:30 at +01:00 is 20:30 UTC, so the same number of days is left plus 30 minutes, which the
    // day form does not show.
    EXPECT_EQ(countdown_txt("9999-12-17T21:30:00+01:00", "es", NOW), "Faltan " + std::to_string(span.count()) + "d 0h");
}

TEST(CountdownTest, DefaultClockIsTheSystemClock) {
    // Far enough apart that no run of the test sits near either edge.
    EXPECT_EQ(countdown_txt("2000-01-01"), std::nullopt);
    const std::optional<std::string> ahead = countdown_txt("9999-01-01", "en");
    ASSERT_TRUE(ahead);
    // The day and hour figures depend on when the test runs, so just the fixed English ending is
    // compared.
    EXPECT_TRUE(ahead->ends_with("h left")) << *ahead;
}

}  // namespace
}  // namespace veyra::screen
