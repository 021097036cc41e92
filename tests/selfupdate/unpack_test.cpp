/*
 * Tests how an update package is unpacked: where a member may land, what is written with which
 * permissions, and what makes the unpacking fail. The first test asks member_destination directly
 * about single names; the others build small archives in a temporary folder and pass them to
 * unpack_zip. Each unpacking goes to a target folder of its own, so a refused archive leaves
 * nothing behind that could affect the next check.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "selfupdate/unpack.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace veyra::selfupdate {
namespace {

using testing::TempDir;
using testing::ZipMember;

// Unsuitable parts are dropped, not resolved and not refused: "a/../../b" gives "a/b", because
// ".." does not cancel the "a" before it. Backslashes separate folders too, and a drive prefix
// goes, with or without a slash after it.
TEST(PackageMembers, LandInsideTheTargetWhateverTheirPath) {
    struct Case {
        std::string name;
        std::string lands;  // "" when nothing is left
    };
    const std::vector<Case> cases = {
        {"Veyra 2.exe", "Veyra 2.exe"},
        {"_internal/assets/a.png", "_internal/assets/a.png"},
        {"_internal\\lib\\x.dll", "_internal/lib/x.dll"},
        {"/etc/passwd", "etc/passwd"},
        {"../../evil.exe", "evil.exe"},
        {"a/../../b", "a/b"},
        {"C:\\Windows\\evil.dll", "Windows/evil.dll"},
        {"C:evil.dll", "evil.dll"},
        {"./x/./y", "x/y"},
        {"../", ""},
        {"/", ""},
    };
    for (const Case& c : cases) {
        const auto lands = member_destination(c.name);
        // A name with nothing left has no destination at all, which the table writes as an empty
        // string.
        EXPECT_EQ(lands ? lands->generic_string() : std::string(), c.lands) << c.name;
    }
}

TEST(PackageUnpacking, StoredAndDeflatedMembersWithTheirExecuteBits) {
    TempDir dir;
    const std::string big(3U << 20U, 'z');
    // The modes are Unix ones in octal: 0100755 is an executable regular file and 040755 a folder.
    // The note has no mode and is stored uncompressed. The last member tries to climb out and has
    // to land inside the target instead.
    testing::write_zip(dir.path() / "p.zip", {
                                                 {"Veyra 2.exe", "program", 0100755},
                                                 {"_internal/", "", 040755},
                                                 {"_internal/libveyra2.so", big, 0100644},
                                                 {"_internal/assets/note.txt", "stored", std::nullopt, true},
                                                 {"../outside.txt", "escaped"},
                                             });
    unpack_zip(dir.path() / "p.zip", dir.path() / "new");
    EXPECT_EQ(testing::read_file(dir.path() / "new/Veyra 2.exe"), "program");
    EXPECT_EQ(testing::read_file(dir.path() / "new/_internal/libveyra2.so"), big);
    EXPECT_EQ(testing::read_file(dir.path() / "new/_internal/assets/note.txt"), "stored");
    EXPECT_EQ(testing::read_file(dir.path() / "new/outside.txt"), "escaped");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "outside.txt"));
    using std::filesystem::perms;
    EXPECT_NE(std::filesystem::status(dir.path() / "new/Veyra 2.exe").permissions() & perms::owner_exec, perms::none);
    EXPECT_EQ(std::filesystem::status(dir.path() / "new/_internal/libveyra2.so").permissions() & perms::owner_exec,
              perms::none);
}

TEST(PackageUnpacking, RefusesLinksOversizedArchivesAndDamage) {
    TempDir dir;
    // Mode 0120777 marks a symbolic link, with the link's target as the member's content.
    testing::write_zip(dir.path() / "link.zip", {{"ok.txt", "ok"}, {"evil", "/etc", 0120777}});
    EXPECT_THROW(unpack_zip(dir.path() / "link.zip", dir.path() / "a"), UnpackError);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a/evil"));

    testing::write_zip(dir.path() / "big.zip", {{"one", std::string(5000, 'x')}, {"two", std::string(5000, 'y')}});
    // The limit applies to the sum: each member has 5000 bytes, but together they exceed 8000. The
    // next line allows enough bytes but only one member. The limits themselves are still accepted,
    // as 10000 bytes and 2 members show.
    EXPECT_THROW(unpack_zip(dir.path() / "big.zip", dir.path() / "b", UnpackLimits{8000, 10}), UnpackError);
    EXPECT_THROW(unpack_zip(dir.path() / "big.zip", dir.path() / "c", UnpackLimits{1U << 20U, 1}), UnpackError);
    EXPECT_NO_THROW(unpack_zip(dir.path() / "big.zip", dir.path() / "d", UnpackLimits{10000, 2}));

    // A byte changed inside a member fails its CRC instead of landing on disk.
    testing::write_zip(dir.path() / "stored.zip", {{"data", std::string(5000, 'q'), std::nullopt, true}});
    // The member is stored uncompressed, so its bytes can be found in the archive as they are.
    // Changing one in the middle of the run leaves the headers and the recorded CRC untouched.
    std::string bytes = testing::read_file(dir.path() / "stored.zip");
    const std::size_t run = bytes.find(std::string(5000, 'q'));
    ASSERT_NE(run, std::string::npos);
    bytes[run + 2500] = 'r';
    dir.write("damaged.zip", bytes);
    // Accepts any exception type, unlike the checks that ask for UnpackError.
    EXPECT_ANY_THROW(unpack_zip(dir.path() / "damaged.zip", dir.path() / "e"));

    dir.write("not.zip", "this is not an archive");
    EXPECT_THROW(unpack_zip(dir.path() / "not.zip", dir.path() / "f"), UnpackError);
}

}  // namespace
}  // namespace veyra::selfupdate
