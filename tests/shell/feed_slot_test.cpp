#include "screen/feed_slot.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "base/json_value.hpp"

namespace veyra {
namespace {

// The screen keeps parsed worlds and finished cards for as long as a revision stays the same, so a
// revision that survived a change of value would leave a stale frame on screen.
TEST(FeedSlot, EveryNewValueGetsARevisionNoOtherValueHas) {
    FeedSlot<json::Array> a;
    FeedSlot<json::Array> b;
    EXPECT_FALSE(a);
    EXPECT_EQ(a.revision(), 0u);

    a = json::Array{1, 2};
    const std::uint64_t first = a.revision();
    EXPECT_NE(first, 0u);
    // The same content arriving again is a new value all the same: nothing compares contents.
    a = json::Array{1, 2};
    EXPECT_NE(a.revision(), first);
    // Another slot never repeats a revision, so kept work shared between launchers stays apart.
    b = json::Array{1, 2};
    EXPECT_NE(b.revision(), a.revision());
    // An empty list has arrived: it is not the absent feed.
    b = json::Array{};
    EXPECT_TRUE(b);
    EXPECT_NE(b.revision(), 0u);

    a = std::optional<json::Array>();
    EXPECT_FALSE(a);
    EXPECT_EQ(a.revision(), 0u);
    b.reset();
    EXPECT_EQ(b.revision(), 0u);
}

TEST(FeedSlot, ACopyKeepsTheRevisionAndAMovedFromSlotIsAbsent) {
    FeedSlot<json::Object> slot = json::Object{{"total", 7}};
    const FeedSlot<json::Object> copy = slot;
    EXPECT_EQ(copy.revision(), slot.revision());
    EXPECT_EQ(*copy, *slot);

    const std::uint64_t revision = slot.revision();
    FeedSlot<json::Object> moved = std::move(slot);
    EXPECT_EQ(moved.revision(), revision);
    EXPECT_EQ(moved->size(), 1u);
    EXPECT_FALSE(slot);  // NOLINT(bugprone-use-after-move): what is left behind is the point
    EXPECT_EQ(slot.revision(), 0u);
}

}  // namespace
}  // namespace veyra
