// The verification cache on disk.
#include "update/verify_cache.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace veyra::update {
namespace {

// The time has 19 digits, beyond the 2^53 a double holds exactly, so a trip through floating point
// would change it. Negative times must survive as well.
TEST(VerifyCache, RoundTripsExactNanosecondTimesAndEscapesNonAscii) {
    testing::TempDir root;
    VerifyCache cache;
    cache["b/\xC3\xA9.bin"] = CacheEntry{12, 1'765'432'109'876'543'211, "abcd"};
    cache["a.bin"] = CacheEntry{0, -5, "0"};
    _save_cache(root.path(), cache);
    const std::string text = testing::read_file(root.path() / ".veyra2_cache.json");
    EXPECT_EQ(text, R"({"a.bin": [0, -5, "0"], "b/\u00e9.bin": [12, 1765432109876543211, "abcd"]})");
    const VerifyCache loaded = _load_cache(root.path());
    ASSERT_EQ(loaded.size(), 2U);
    EXPECT_EQ(loaded.at("b/\xC3\xA9.bin").mtime_ns, 1'765'432'109'876'543'211);
    EXPECT_EQ(loaded.at("a.bin").crc, "0");
    // No temporary file may remain after a successful save.
    EXPECT_FALSE(std::filesystem::exists(root.path() / ".veyra2_cache.json.tmp"));
}

TEST(VerifyCache, UnreadableContentIsAnEmptyCache) {
    // The fourth text holds a complete entry but lacks the closing brace: nothing is salvaged from
    // a broken document.
    for (const std::string content : {"", "not json", "[1, 2]", "{\"a\": [1, 2, \"x\"]", "\xFF{}", "null"}) {
        testing::TempDir root;
        root.write(".veyra2_cache.json", content);
        EXPECT_TRUE(_load_cache(root.path()).empty()) << content;
    }
    testing::TempDir missing;
    EXPECT_TRUE(_load_cache(missing.path()).empty());
}

TEST(VerifyCache, EntriesOfAnotherShapeAreLeftOut) {
    testing::TempDir root;
    // Only "good" and "dup" load: elements after the third are ignored, and the last duplicate
    // wins, giving size 2.
    root.write(".veyra2_cache.json",
               R"({"good": [3, 4, "ff", "extra"], "short": [3, 4], "neg": [-1, 4, "ff"], "float": [3, 4.5, "ff"],)"
               R"( "crc": [3, 4, 5], "obj": {"a": 1}, "dup": [1, 1, "a"], "dup": [2, 2, "b"]})");
    const VerifyCache cache = _load_cache(root.path());
    ASSERT_EQ(cache.size(), 2U);
    EXPECT_EQ(cache.at("good").crc, "ff");
    EXPECT_EQ(cache.at("dup").size, 2U);
}

TEST(VerifyCache, AFolderInTheWayLeavesTheOldCache) {
    testing::TempDir root;
    _save_cache(root.path(), VerifyCache{{"a", CacheEntry{1, 2, "3"}}});
    // A directory holds the temporary name, so the new cache cannot be written there. The save
    // must return without throwing and keep the old entry.
    std::filesystem::create_directory(root.path() / ".veyra2_cache.json.tmp");
    _save_cache(root.path(), VerifyCache{});
    EXPECT_EQ(_load_cache(root.path()).size(), 1U);
}

}  // namespace
}  // namespace veyra::update
