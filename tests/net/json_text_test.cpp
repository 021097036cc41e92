/*
 * Pins down the JSON writer's exact output, the reader's results and refusals, and the agreement
 * between the two. Writer cases compare text byte for byte, so spacing and the case of hex digits
 * count. Round trips go through write and then parse and compare values, which leaves the spelling
 * free.
 */
#include "base/json_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "net/failure.hpp"

namespace veyra::json {
namespace {

TEST(JsonWriter, UsesTheWireFormsSeparatorsAndAsciiEscapes) {
    const Value payload(Object{
        {"rede", "twitch"},
        {"canal", "Jo\xC3\xA3o \xF0\x9F\x8E\xAE"},  // "João 🎮"
        {"n", Array{1, 2.5, true, nullptr, Value(Object{})}},
        {"ctl", std::string("a\"b\\c\n\t\x01\x7F", 9)},
    });
    // U+1F3AE needs a surrogate pair: less 0x10000 it is 0xF3AE, whose upper ten bits give d83c
    // and lower ten dfae.
    EXPECT_EQ(write(payload),
              R"({"rede": "twitch", "canal": "Jo\u00e3o \ud83c\udfae", "n": [1, 2.5, true, null, {}], )"
              R"("ctl": "a\"b\\c\n\t\u0001\u007f"})");
}

TEST(JsonWriter, WritesWholeNumbersWithoutAFraction) {
    EXPECT_EQ(write(Value(202610111)), "202610111");
    EXPECT_EQ(write(Value(-3.0)), "-3");
    EXPECT_EQ(write(Value(0.1)), "0.1");
}

TEST(JsonWriter, WritesNumbersBeyondSixtyFourBitsSoTheyReadBack) {
    // All digits past 2^64 would be refused by the reader as too large an integer.
    for (const double n : {99999999992999993055.0, -1e19, 1.8446744073709552e19, 1e300, 9007199254740994.0}) {
        // The text must keep enough digits to give back the same double; 1.8446744073709552e19 is
        // 2^64 itself, one past the unsigned range.
        const std::string text = write(Value(n));
        EXPECT_EQ(parse(text), Value(n)) << text;
    }
}

TEST(JsonWriter, ReplacesBytesThatAreNotUtf8) {
    // The literal is split because \xFFb would be read as a single hex escape.
    EXPECT_EQ(write(Value(std::string("a\xFF" "b"))), R"("a\ufffdb")");
}

TEST(JsonReader, RoundTripsWhatTheWriterWrites) {
    const Value v(Object{{"titulo", "Atualiza\xC3\xA7\xC3\xA3o"}, {"list", Array{Value(Object{{"x", 1}})}}});
    EXPECT_EQ(parse(write(v)), v);
}

TEST(JsonReader, KeepsMembersInDocumentOrderAndTheLastOfARepeatedName) {
    const Value v = parse(R"({"b": 1, "a": 2, "b": 3})");
    const Object& members = *v.if_object();
    ASSERT_EQ(members.size(), 2U);
    // A repeated name keeps its first place but takes its last value, so b stays ahead of a and
    // holds 3.
    EXPECT_EQ(members[0].key, "b");
    EXPECT_EQ(members[0].value, Value(3));
    EXPECT_EQ(members[1].key, "a");
}

TEST(JsonReader, ReturnsEveryTopLevelType) {
    EXPECT_TRUE(parse("[1, 2]").is_array());
    EXPECT_TRUE(parse(R"("text")").is_string());
    EXPECT_TRUE(parse("12").is_number());
    EXPECT_TRUE(parse("false").is_bool());
    EXPECT_TRUE(parse(" null ").is_null());
}

TEST(JsonReader, RefusesWhatIsNotStrictJsonInUtf8) {
    // \xC3 needs a continuation byte from 80 to BF, which \x28 is not. The 300 brackets balance,
    // so only their depth can cause the refusal.
    const std::string cases[] = {
        "",                           // empty body
        "\xEF\xBB\xBF{}",             // byte-order mark
        "{\"a\": \"\xC3\x28\"}",      // invalid UTF-8 inside a string
        "{\"a\": \"\xED\xA0\x80\"}",  // an encoded surrogate
        "{} x",                       // something after the value
        "{'a': 1}",                   // not JSON quotes
        "[1, 2,]",                    // trailing comma
        "NaN",
        std::string(300, '[') + std::string(300, ']'),  // nested deeper than any document we read
    };
    for (const std::string& text : cases) {
        EXPECT_THROW(parse(text), net::JSONDecodeError) << text.substr(0, 20);
    }
}

}  // namespace
}  // namespace veyra::json
