// Reading the update manifest reply.
#include "update/manifest.hpp"

#include <gtest/gtest.h>

#include "base/json_text.hpp"

namespace veyra::update {
namespace {

TEST(Manifest, TheRequestBodyHasItsMembersInOrder) {
    EXPECT_EQ(json::write(manifest_request()),
              R"({"version": "launcher", "build": "1", "os": "windows", "platform": 1, "args": {}})");
}

TEST(Manifest, AValueIsSetUnlessItIsEmptyOrFalsy) {
    const std::pair<const char*, bool> cases[] = {
        {"null", false}, {"false", false}, {"0", false}, {"0.0", false}, {"\"\"", false}, {"[]", false},
        {"{}", false}, {"true", true}, {"1", true}, {"-0.5", true}, {"\"x\"", true}, {"[0]", true}, {"{\"a\": 0}", true},
    };
    for (const auto& [text, expected] : cases) {
        const json::Value value = json::parse(text);
        EXPECT_EQ(is_set(&value), expected) << text;
    }
    EXPECT_FALSE(is_set(nullptr));
}

TEST(Manifest, FilesKeepTheReplysOrderAndOddValuesReadAsNoCrc) {
    FileList files;
    json::Value document = json::parse(R"({"files": {"z": "1", "a": 2, "m": "ff"}})");
    ASSERT_TRUE(files_of(document, files));
    const FileList expected{{"z", "1"}, {"a", ""}, {"m", "ff"}};
    EXPECT_EQ(files, expected);
    for (const char* reply : {R"({})", R"({"files": {}})", R"({"files": ["a"]})", R"({"files": "x"})"}) {
        FileList untouched{{"keep", "1"}};
        json::Value parsed = json::parse(reply);
        EXPECT_FALSE(files_of(parsed, untouched)) << reply;
        EXPECT_EQ(untouched.size(), 1U);
    }
    EXPECT_EQ(base_url_of(json::parse(R"({"url": 5})"), "old"), "old");
    EXPECT_EQ(base_url_of(json::parse(R"({"url": ""})"), "old"), "old");
    EXPECT_EQ(base_url_of(json::parse(R"({"url": "https://h/"})"), "old"), "https://h/");
}

}  // namespace
}  // namespace veyra::update
