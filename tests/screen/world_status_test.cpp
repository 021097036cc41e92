/*
 * Checks how a JSON feed becomes the worlds and the player total on show. The first test parses
 * each feed text, passes it through `read_world_status` and then asks `listed_worlds` and
 * `list_total` for what a reader would see, so a feed without usable worlds passes through the
 * same path as a full one. The others cover the length limit on texts, the status derived from a
 * `FeedSlot` as its value changes, and the filling of a count into a translated pattern. Numbers
 * are compared through `fmtnum`, as the text on show.
 */
#include "screen/world_status.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/json_text.hpp"
#include "screen/feed_slot.hpp"
#include "screen/number_text.hpp"

namespace veyra {
namespace {

// `shown` and `players` are kept apart because they can disagree: the text "12.5" is shown as it
// stands but counts as 0 players, while the number 12.9 is shown as 12 and counts as 12.
struct Row {
    std::string nome;
    std::string tipo;
    std::string shown;  // the row's players, as `_fmtnum` writes them
    double players;
    bool up;
};

// Spelled out here instead of being taken from `screen::DEFAULT_WORLDS`, so a change to the worlds
// listed for an empty status fails the table below.
const std::vector<Row> DEFAULTS{
    {"Open", "Open PvP", "0", 0, true},
    {"Hardcore", "Hardcore PvP", "0", 0, true},
    {"Non-PvP", "Optional PvP", "0", 0, true},
    {"Evento", "Arena", "0", 0, true},
};

// The text must hold a JSON object at its top level, as the result of `if_object` is dereferenced
// without a check. Returning by value copies the object out before the parsed temporary ends.
std::optional<json::Object> feed(const char* text) {
    if (text == nullptr) return std::nullopt;
    return *json::parse(text).if_object();
}

TEST(WorldStatus, FeedOfAnyShapeReadsAsWorldsAndATotal) {
    const struct {
        const char* feed;  // nullptr: the feed has not arrived
        // Worlds read from the feed itself, before the defaults stand in: 0 here goes with four
        // entries in `rows`.
        std::size_t feed_worlds;
        std::vector<Row> rows;  // what the server list shows
        // Empty when the feed gives no total; `list_total` is then the sum over the rows that are
        // up.
        std::optional<std::string> feed_total;
        std::string list_total;
    } cases[] = {
        {nullptr, 0, DEFAULTS, std::nullopt, "0"},
        {"{}", 0, DEFAULTS, std::nullopt, "0"},
        {R"({"mundos": null, "total": null})", 0, DEFAULTS, std::nullopt, "0"},
        {R"({"mundos": []})", 0, DEFAULTS, std::nullopt, "0"},
        {R"({"mundos": "Open"})", 0, DEFAULTS, std::nullopt, "0"},
        {R"({"mundos": {"nome": "Open", "online": 5}})", 0, DEFAULTS, std::nullopt, "0"},
        // Items that are not objects are skipped; a list of nothing else reads as empty.
        {R"({"mundos": [1, "a", null, [], true]})", 0, DEFAULTS, std::nullopt, "0"},
        {R"({"mundos": [1, {"nome": "Brasa", "tipo": "Arena", "online": 4}, "x"]})",
         1,
         {{"Brasa", "Arena", "4", 4, true}},
         std::nullopt,
         "4"},
        // Names and types of other types; players as numbers, texts, flags and nonsense.
        {R"({"mundos": [{"nome": 7, "tipo": 2.5, "online": 12.9}, {"nome": true, "tipo": null, "online": " 2_500 "},
                        {"nome": [1], "tipo": {"a": 1}, "online": "12.5"}, {"online": "muitos"},
                        {"online": {"n": 1}}, {"online": [3]}, {"online": null}, {"online": true},
                        {"online": -3}, {"online": "+40"}]})",
         10,
         {{"7", "2.5", "12", 12, true},
          {"true", "", "2.500", 2500, true},
          {"", "", "12.5", 0, true},
          {"", "", "muitos", 0, true},
          {"", "", "0", 0, true},
          {"", "", "0", 0, true},
          {"", "", "0", 0, true},
          {"", "", "1", 1, true},
          {"", "", "-3", -3, true},
          {"", "", "40", 40, true}},
         std::nullopt,
         "2.550"},
        // `up` missing is true; otherwise its truth decides, and only worlds that are up count.
        {R"({"mundos": [{"online": 1}, {"online": 2, "up": true}, {"online": 4, "up": false}, {"online": 8, "up": null},
                        {"online": 16, "up": 0}, {"online": 32, "up": "sim"}, {"online": 64, "up": ""},
                        {"online": 128, "up": []}, {"online": 256, "up": {"a": 1}}, {"online": 512, "up": 2}]})",
         10,
         {{"", "", "1", 1, true},
          {"", "", "2", 2, true},
          {"", "", "4", 4, false},
          {"", "", "8", 8, false},
          {"", "", "16", 16, false},
          {"", "", "32", 32, true},
          {"", "", "64", 64, false},
          {"", "", "128", 128, false},
          {"", "", "256", 256, true},
          {"", "", "512", 512, true}},
         std::nullopt,
         "803"},
        // The feed's own total wins, even when the rows say otherwise; zero is a total.
        {R"({"mundos": [{"online": 5}], "total": 1234})", 1, {{"", "", "5", 5, true}}, "1.234", "1.234"},
        {R"({"total": 0})", 0, DEFAULTS, "0", "0"},
        {R"({"total": "2500"})", 0, DEFAULTS, "2.500", "2.500"},
        {R"({"total": "muitos"})", 0, DEFAULTS, "muitos", "muitos"},
        {R"({"total": true})", 0, DEFAULTS, "1", "1"},
        // A list or an object is a total too, shown as its text; only null is no total.
        {R"({"mundos": [{"online": 5}], "total": []})", 1, {{"", "", "5", 5, true}}, "[]", "[]"},
        {R"({"mundos": [{"online": 5}], "total": [1, "a"]})",
         1,
         {{"", "", "5", 5, true}},
         R"([1, "a"])",
         R"([1, "a"])"},
        {R"({"mundos": [{"online": 5}], "total": {"n": 9}})",
         1,
         {{"", "", "5", 5, true}},
         R"({"n": 9})",
         R"({"n": 9})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feed ? c.feed : "(absent)");
        const screen::WorldStatus status = screen::read_world_status(feed(c.feed));
        EXPECT_EQ(status.worlds.size(), c.feed_worlds);
        const std::vector<screen::World> rows = screen::listed_worlds(status);
        // Stops the case on a mismatch, since the loop below indexes `c.rows` by the size of
        // `rows`.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i));
            EXPECT_EQ(rows[i].nome, c.rows[i].nome);
            EXPECT_EQ(rows[i].tipo, c.rows[i].tipo);
            EXPECT_EQ(screen::fmtnum(rows[i].online), c.rows[i].shown);
            // Exact comparison of doubles holds because every expected count is a whole number.
            EXPECT_EQ(rows[i].players, c.rows[i].players);
            EXPECT_EQ(rows[i].up, c.rows[i].up);
        }
        // Presence must agree first, because both optionals are dereferenced below.
        ASSERT_EQ(status.total.has_value(), c.feed_total.has_value());
        if (c.feed_total) {
            EXPECT_EQ(screen::fmtnum(*status.total), *c.feed_total);
        }
        // Without a feed total this is the sum of `players` over the rows that are up. In the case
        // of ten `up` values that is 1 + 2 + 32 + 256 + 512 = 803; in the case of mixed types, 12
        // + 2500 + 1 - 3 + 40 = 2550, shown as "2.550".
        EXPECT_EQ(screen::fmtnum(screen::list_total(status)), c.list_total);
    }
}

// A row shows a few dozen characters; a feed of megabytes must cost what a word does.
TEST(WorldStatus, OutsizedTextsAreCutToTheirFirst1024Characters) {
    const std::string longest(screen::WORLD_TEXT_MAX_CHARS, 'n');
    // The tail uses another letter, so a cut even one character late leaves an 'x' in the result.
    const std::string huge = longest + std::string(5'000'000, 'x');
    // A multi-byte character counts as one.
    const json::Object world{{"nome", huge}, {"tipo", "\u00e7" + huge}, {"online", huge}};
    // The total is a list holding the long text, so the limit is also tried on a value that must
    // first be written out as JSON.
    const json::Object feed{{"mundos", json::Array{json::Value(world)}}, {"total", json::Array{json::Value(huge)}}};

    const screen::WorldStatus status = screen::read_world_status(feed);
    ASSERT_EQ(status.worlds.size(), 1u);
    EXPECT_EQ(status.worlds[0].nome, longest);
    // The first character takes two bytes in UTF-8, so a cut counted in bytes would keep one 'n'
    // fewer than expected here.
    EXPECT_EQ(status.worlds[0].tipo, "\u00e7" + longest.substr(1));
    EXPECT_EQ(screen::fmtnum(status.worlds[0].online), longest);
    ASSERT_TRUE(status.total.has_value());
    // The opening bracket and quote use two characters of the limit, leaving two fewer for the
    // 'n's; the closing pair falls beyond the cut.
    EXPECT_EQ(screen::fmtnum(*status.total), "[\"" + longest.substr(2));
}

TEST(WorldStatus, WhatIsShownFollowsEveryNewValueOfTheFeed) {
    // One slot serves the whole test, so a status kept from an earlier value would show up in a
    // later expectation.
    FeedSlot<json::Object> slot;
    EXPECT_EQ(screen::listed_worlds(screen::shown_world_status(slot).status).size(), screen::DEFAULT_WORLDS.size());
    // Puts a new value in the slot and flattens the result to each name followed by ";" and then
    // the total. The text is built before returning, so no reference to the status outlives the
    // next change.
    const auto shown = [&](const char* text) {
        slot = *json::parse(text).if_object();
        const screen::ShownWorlds& s = screen::shown_world_status(slot);
        std::string out;
        for (const screen::World& w : screen::listed_worlds(s.status))
            out += w.nome + ";";
        return out + screen::fmtnum(s.list_total);
    };
    EXPECT_EQ(shown(R"({"mundos": [{"nome": "A", "online": 2}]})"), "A;2");
    EXPECT_EQ(shown(R"({"mundos": [{"nome": "B", "online": 3}, {"nome": "C", "online": 4}]})"), "B;C;7");
    // The feed's total of 9 replaces the sum of 3.
    EXPECT_EQ(shown(R"({"mundos": [{"nome": "B", "online": 3}], "total": 9})"), "B;9");
    // An absent feed after one that had arrived: the default worlds again.
    EXPECT_EQ(screen::shown_world_status(FeedSlot<json::Object>()).status.worlds.size(), 0u);
    // The first slot is read again after a different, empty one, and must give its new value; a
    // world without `online` adds 0.
    EXPECT_EQ(shown(R"({"mundos": [{"nome": "D"}]})"), "D;0");
}

TEST(WorldStatus, PlaceholderTakesTheValueWhereTheLanguagePutsIt) {
    const struct {
        const char* pattern;
        const char* value;
        const char* expected;
    } cases[] = {
        {"%d mundos \u00b7 ", "3", "3 mundos \u00b7 "},
        {"%s players", "1.234", "1.234 players"},
        {"total: %s", "0", "total: 0"},
        {"%s de %d", "1", "1 de %d"},
        {"sem marca", "9", "sem marca"},
    };
    // Either `%d` or `%s` takes the value, but just the first one found: "%s de %d" with "1" gives
    // "1 de %d". A pattern without a placeholder comes back unchanged and the value is dropped.
    for (const auto& c : cases)
        EXPECT_EQ(screen::fill_placeholder(c.pattern, c.value), c.expected) << c.pattern;
}

}  // namespace
}  // namespace veyra
