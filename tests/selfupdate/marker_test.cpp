/*
 * Checks how the record of a pending update is read, written and cleared, and how whole trees are
 * deleted, on real temporary folders. Reading goes by an all-or-nothing rule: text it cannot
 * accept gives an empty target and zero attempts, the same as no file. Writing escapes what is not
 * ASCII, because the reader turns down raw bytes of that kind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "selfupdate/marker.hpp"
#include "support/temp_dir.hpp"

namespace veyra::selfupdate {
namespace {

using testing::TempDir;

TEST(UpdateMarker, ReadsLenientlyAndFallsBackToNothing) {
    struct Case {
        std::string text;
        Marker read;
    };
    // Numbers lose their fraction towards zero, 2.9 to 2 and -1.5 to -1, and a whole number in a
    // string counts, "3" as 3. A value that cannot be converted, such as "2.5" in a string, drops
    // the target too and not just the count.
    const std::vector<Case> cases = {
        {R"({"target": "2026-12-01.1", "attempts": 2})", {"2026-12-01.1", 2}},
        {R"({"attempts": 1})", {"", 1}},
        {R"({"target": null, "attempts": null})", {"", 0}},
        {R"({"target": ""})", {"", 0}},
        {R"({"target": "v", "attempts": "3"})", {"v", 3}},
        {R"({"target": "v", "attempts": 2.9})", {"v", 2}},
        {R"({"target": "v", "attempts": -1.5})", {"v", -1}},
        {R"({"target": "v", "attempts": "2.5"})", {"", 0}},
        {R"({"target": "v", "attempts": "many"})", {"", 0}},
        {R"({"target": "v", "attempts": true})", {"", 0}},
        {R"({"target": "v", "attempts": [1]})", {"", 0}},
        {R"(["v", 1])", {"", 0}},
        {"not json", {"", 0}},
        {"{\"target\": \"v\xC3\xA9\", \"attempts\": 1}", {"", 0}},
        {"", {"", 0}},
    };
    for (const Case& c : cases) {
        TempDir app;
        app.write(std::string(MARKER_NAME), c.text);
        EXPECT_EQ(_read_marker(app.path()), c.read) << c.text;
    }
    TempDir empty;
    EXPECT_EQ(_read_marker(empty.path()), (Marker{"", 0}));
}

TEST(UpdateMarker, WritesOneAsciiLineThatReadsBack) {
    TempDir app;
    _write_marker(app.path(), "2026-12-01.1", 1);
    EXPECT_EQ(testing::read_file(_marker_path(app.path())), R"({"target": "2026-12-01.1", "attempts": 1})");
    _write_marker(app.path(), "v\xC3\xA9", 3);
    EXPECT_EQ(testing::read_file(_marker_path(app.path())), R"({"target": "v\u00e9", "attempts": 3})");
    EXPECT_EQ(_read_marker(app.path()), (Marker{"v\xC3\xA9", 3}));
    // The name of a temporary sibling: nothing by that name may remain after a write.
    EXPECT_FALSE(std::filesystem::exists(app.path() / "_update_pending.json.tmp"));
    _clear_marker(app.path());
    EXPECT_FALSE(std::filesystem::exists(_marker_path(app.path())));
    _clear_marker(app.path());  // nothing there: still quiet
}

TEST(QuietRemoval, RemovesTreesFilesAndNothingBeyondALink) {
    TempDir dir;
    dir.write("tree/a/b/c.txt", "c");
    dir.write("tree/d.txt", "d");
    dir.write("outside/keep.txt", "keep");
    // The link must be removed as an entry of the tree; following it would delete
    // outside/keep.txt.
    std::filesystem::create_directory_symlink(dir.path() / "outside", dir.path() / "tree/link");
    _rmtree_quieto(dir.path() / "tree");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "tree"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "outside/keep.txt"));

    dir.write("file.txt", "f");
    _rmtree_quieto(dir.path() / "file.txt");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "file.txt"));
    _rmtree_quieto(dir.path() / "missing");
}

}  // namespace
}  // namespace veyra::selfupdate
