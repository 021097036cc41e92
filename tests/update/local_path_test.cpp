// Mapping manifest paths into the client folder.
#include "update/local_path.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "selfupdate/marker.hpp"
#include "shell/localization.hpp"
#include "update/launcher_files.hpp"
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

TEST(RelToLocal, UnderWindowsRulesDevicesDotOnlyPiecesAndShortNamesAreRefusedLikeParentFolders) {
    using platform::NameRule;
    for (const char* rel : {"CON", "bin/nul.dll", "aux/x.bin", "/COM1.log", "lpt9", "a/.../b", "a/.. /b", "a/. .",
                            "INTERF~1/x.dll", "interface/X~1.DLL", "progra~2/veyra/x.dll"}) {
        EXPECT_THROW(rel_to_local("/games/veyra", rel, NameRule::Windows), IOError) << rel;
        // Plain names on a file system that has no devices in its folders and strips nothing.
        EXPECT_NO_THROW(rel_to_local("/games/veyra", rel, NameRule::Exact)) << rel;
    }
    EXPECT_EQ(rel_to_local("/games/veyra", "console/con_x.txt", NameRule::Windows),
              std::filesystem::path("/games/veyra") / "console" / "con_x.txt");
}

TEST(RelToLocal, RefusesTheLaunchersOwnFilesUnderEverySpelling) {
    using platform::NameRule;
    for (const char* rel : {".veyra2_serie.json", "/.VEYRA2_CACHE.json", "veyra2-launcher.log", "launcher_lang.txt.",
                            "_Update_Pending.json", "x.dll.part", "data/x.PART", "data/x.part. ", ".part"}) {
        EXPECT_TRUE(names_launcher_file(rel)) << rel;
        EXPECT_THROW(rel_to_local("/games/veyra", rel, NameRule::Exact), IOError) << rel;
        EXPECT_THROW(rel_to_local("/games/veyra", rel, NameRule::Windows), IOError) << rel;
    }
    // Only the top of the folder holds the launcher's state; a ".part" is only ever an ending.
    for (const char* rel : {"data/.veyra2_serie.json", "logs/veyra2-launcher.log", "x.partial", "part", "a.part/x.bin"}) {
        EXPECT_FALSE(names_launcher_file(rel)) << rel;
        EXPECT_NO_THROW(rel_to_local("/games/veyra", rel, NameRule::Exact)) << rel;
    }
}

TEST(RelToLocal, TheLaunchersFilesWrittenAboveThisLayerAreAmongItsOwn) {
    for (const std::string_view written : {selfupdate::MARKER_NAME, LANGUAGE_FILE_NAME}) {
        EXPECT_NE(std::find(LAUNCHER_STATE_FILES.begin(), LAUNCHER_STATE_FILES.end(), written), LAUNCHER_STATE_FILES.end())
            << written;
    }
}

}  // namespace
}  // namespace veyra::update
