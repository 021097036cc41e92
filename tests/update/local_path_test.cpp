// Mapping manifest paths into the client folder.
#include "update/local_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/update_failure.hpp"

namespace veyra::update {
namespace {

TEST(RelToLocal, JoinsThePiecesUnderTheRoot) {
    const std::filesystem::path root = "/games/veyra";
    EXPECT_EQ(rel_to_local(root, "data/a b.dat"), root / "data" / "a b.dat");
    EXPECT_EQ(rel_to_local(root, "/data/x"), rel_to_local(root, "data/x"));
    EXPECT_EQ(rel_to_local(root, "///x.bin"), root / "x.bin");
    // A UTF-8 name stays that name on every system (a narrow literal would be read in Windows'
    // ANSI code page).
    EXPECT_EQ(rel_to_local(root, "mapas/\xC3\xA1rea.map"), root / "mapas" / std::filesystem::path(u8"\u00E1rea.map"));
    EXPECT_EQ(rel_to_local(root, "a..b/..c"), root / "a..b" / "..c");
}

TEST(RelToLocal, RefusesPathsThatCouldLeaveTheRoot) {
    const std::string with_nul("a\0b", 3);
    for (const std::string& rel : std::vector<std::string>{"../x", "a/../../x", "a/..", "..", "", "/", "a//b", "a/./b", ".", "a/",
                                  "a\\..\\b", "C:/x", "c:x", "a/b:c", with_nul}) {
        EXPECT_THROW(rel_to_local("/games/veyra", rel), IOError) << rel;
    }
}

}  // namespace
}  // namespace veyra::update
