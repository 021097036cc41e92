/*
 * Checks how screen::read_stream and screen::read_video turn feed items of any JSON shape into
 * card fields, and how screen::card_text bounds a text. The first test runs tables of values
 * through the two readers and compares single fields; the second passes long and multi-line texts.
 * Nothing is drawn, so plain tests without a fixture are enough.
 */
#include "screen/community_items.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/json_text.hpp"

namespace veyra {
namespace {

TEST(CardFields, EveryFieldHasOneRuleForEveryType) {
    const json::Value absent;
    struct Case {
        json::Value mult;
        std::int64_t want;
    };
    // A number is cut towards zero (3.9 gives 3, -2.5 gives -2) and clamped to the signed 32-bit
    // range, and a numeric string counts as its number. A missing field, zero, true and "x" give
    // the default 2.
    const Case mults[] = {
        {absent, 2},  {0, 2},        {3, 3},    {3.9, 3},       {-2.5, -2},   {"4", 4},
        {"x", 2},     {true, 2},     {1e300, 2147483647},       {-1e300, -2147483648LL},
        {"99999999999999999999", 2147483647},
    };
    for (const Case& c : mults) {
        json::Object item{{"boost", true}};
        // Null in the table stands for a missing key, so the member is left out instead of being
        // written as null.
        if (!c.mult.is_null()) item.push_back({"boost_mult", c.mult});
        EXPECT_EQ(screen::read_stream(item).boost_mult, c.want) << json::write(c.mult);
    }

    // An array or object counts by having members, whatever they are: [0] is true although 0 alone
    // is false.
    const json::Value truths[] = {true, 1, -0.5, "x", json::Array{0}, json::Object{{"a", 1}}};
    const json::Value falsehoods[] = {false, 0, "", nullptr, json::Array{}, json::Object{}};
    for (const json::Value& v : truths)
        EXPECT_TRUE(screen::read_stream(json::Object{{"boost", v}}).boost);
    for (const json::Value& v : falsehoods)
        EXPECT_FALSE(screen::read_stream(json::Object{{"boost", v}}).boost);

    // An item that is not an object is a card of defaults.
    for (const json::Value& item : {json::Value(7), json::Value("texto"), json::Value(), json::Value(json::Array{})}) {
        const screen::StreamCard st = screen::read_stream(item);
        EXPECT_EQ(st.channel, "canal");
        EXPECT_FALSE(st.has_viewers);
        EXPECT_FALSE(st.boost);
        EXPECT_EQ(screen::read_video(item).channel_line, "canal");
        EXPECT_EQ(screen::read_video(item).dur, "");
    }

    // Texts of another type count as missing; a number of a duration is written as JSON writes it.
    const screen::VideoCard v = screen::read_video(
        json::Object{{"canal", 5}, {"titulo", json::Array{}}, {"data", 2024}, {"dur", 7.5}, {"thumb", 1}});
    EXPECT_EQ(v.channel_line, "canal");
    EXPECT_EQ(v.title, "");
    EXPECT_EQ(v.dur, "7.5");
    EXPECT_EQ(v.thumb, "");
    EXPECT_EQ(screen::read_video(json::Object{{"dur", 754}}).dur, "754");
}

TEST(CardFields, LongAndMultiLineTextsAreBoundedBeforeTheyAreMeasured) {
    EXPECT_EQ(screen::card_text("a\nb\tc", 10, true), "a b c");
    EXPECT_EQ(screen::card_text("a\nb", 10, false), "a\nb");
    // Whole code points: "é" is two bytes.
    EXPECT_EQ(screen::card_text("\u00e9\u00e9\u00e9", 2, false), "\u00e9\u00e9");
    // One byte per code point, so size() compares directly with CARD_TEXT_MAX.
    const std::string huge(1'000'000, 'w');
    EXPECT_EQ(screen::read_stream(json::Object{{"title", huge}}).title.size(), screen::CARD_TEXT_MAX);
    EXPECT_EQ(screen::read_video(json::Object{{"canal", huge}}).channel_line.size(), screen::CARD_TEXT_MAX);
}

}  // namespace
}  // namespace veyra
