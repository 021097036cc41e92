// Whether the client folder lies inside a folder a sync client keeps in step with the cloud.
#include "update/synced_folder.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/environment_scope.hpp"

namespace veyra::update {
namespace {

#ifdef _WIN32
// On Windows a path is absolute only with a drive, so a bare "/" would not do there.
constexpr const char* ROOT = "C:\\";
#else
constexpr const char* ROOT = "/";
#endif

// Expects rest without a leading slash: "Users/ana" becomes "/Users/ana", or "C:\Users/ana" on
// Windows.
std::filesystem::path absolute(const std::string& rest) {
    return platform::path_from_utf8(ROOT + rest);
}

TEST(SyncedFolder, AFolderIsInsideItsSyncedFolderPieceByPiece) {
    struct Case {
        const char* folder;
        const char* synced;
        platform::NameRule rule;
        bool inside;
    };
    // The rule is part of the row, so both ways of comparing names run on whatever platform builds
    // the test. The trailing slash in "OneDrive/" must not count as one more piece, and ".." must
    // be resolved before comparing: "OneDrive/../Jogos" is really "Users/ana/Jogos", outside.
    const Case cases[] = {
        {"Users/ana/OneDrive/Jogos/Veyra 2", "Users/ana/OneDrive", platform::NameRule::Exact, true},
        {"Users/ana/OneDrive", "Users/ana/OneDrive", platform::NameRule::Exact, true},
        {"Users/ana/OneDrive/Jogos", "Users/ana/OneDrive/", platform::NameRule::Exact, true},
        {"Users/ana/OneDrive/x/../Jogos", "Users/ana/OneDrive", platform::NameRule::Exact, true},
        // A name that only begins like the synced folder is another folder.
        {"Users/ana/OneDrive - Empresa/Jogos", "Users/ana/OneDrive", platform::NameRule::Exact, false},
        {"Users/ana/OneDriveX", "Users/ana/OneDrive", platform::NameRule::Exact, false},
        {"Users/ana", "Users/ana/OneDrive", platform::NameRule::Exact, false},
        {"Users/ana/OneDrive/../Jogos", "Users/ana/OneDrive", platform::NameRule::Exact, false},
        // Windows folds case.
        {"users/ANA/onedrive/Jogos", "Users/ana/OneDrive", platform::NameRule::Exact, false},
        {"users/ANA/onedrive/Jogos", "Users/ana/OneDrive", platform::NameRule::Windows, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " in " + c.synced);
        EXPECT_EQ(inside_folder(absolute(c.folder), absolute(c.synced), c.rule), c.inside);
    }
    // Piece by piece these would match, but relative paths are answered with false.
    EXPECT_FALSE(inside_folder(platform::path_from_utf8("OneDrive/Jogos"), platform::path_from_utf8("OneDrive"),
                               platform::NameRule::Exact));
}

TEST(SyncedFolder, TheSyncClientsVariablesNameTheFolders) {
    testing::EnvironmentScope environment;
    environment.set("OneDrive", platform::path_to_utf8(absolute("Users/ana/OneDrive")));
    // Each of the three variables is set or unset here, so a sync client on the test machine
    // cannot add folders.
    environment.unset("OneDriveConsumer");
    environment.set("OneDriveCommercial", "");
    // An unset variable and an empty one both add nothing.
    EXPECT_EQ(synced_folders_from_environment(), std::vector<std::filesystem::path>{absolute("Users/ana/OneDrive")});

    // A relative value is dropped too, while the absolute ones stay in order.
    environment.set("OneDriveConsumer", "relative/folder");
    environment.set("OneDriveCommercial", platform::path_to_utf8(absolute("Users/ana/OneDrive - Empresa")));
    EXPECT_EQ(synced_folders_from_environment(),
              (std::vector<std::filesystem::path>{absolute("Users/ana/OneDrive"), absolute("Users/ana/OneDrive - Empresa")}));
}

}  // namespace
}  // namespace veyra::update
