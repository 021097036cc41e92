// The file calls of the platform layer on a path longer than 300 characters: on Windows past the
// old limit of 260, which the plain Win32 calls refuse unless the machine lifts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/platform.hpp"
#include "support/temp_dir.hpp"
#include "update/crc_text.hpp"
#include "update/part_record.hpp"

namespace veyra::platform {
namespace {

namespace fs = std::filesystem;

// Four folders of 70 letters under the temporary folder: every file inside is past 300 characters,
// and no single name nears the 255 a file system allows.
fs::path deep_folder(const fs::path& base) {
    fs::path folder = base;
    for (const char letter : {'a', 'b', 'c', 'd'}) folder /= std::string(70, letter);
    return folder;
}

std::string read_whole(const fs::path& file) {
    return read_small_file(file, 1U << 20U).value_or("<unreadable>");
}

class LongPath : public ::testing::Test {
protected:
    void SetUp() override {
        create_folders(folder);
        ASSERT_GT(path_to_utf8(folder / "x.dat").size(), 300U);
    }

    testing::TempDir dir;
    fs::path folder = deep_folder(dir.path());
};

TEST_F(LongPath, FoldersAreMadeOnceAndAFileInTheWayFails) {
    EXPECT_TRUE(fs::is_directory(dir.path() / std::string(70, 'a')));
    EXPECT_NO_THROW(create_folders(folder));  // there already
    EXPECT_NO_THROW(create_folders(folder / "e" / "f"));
    ASSERT_TRUE(write_whole_file(folder / "file", "x"));
    EXPECT_THROW(create_folders(folder / "file" / "below"), std::system_error);
}

TEST_F(LongPath, ADownloadsFileIsWrittenPublishedExaminedAndRead) {
    const fs::path part = folder / "client.dat.part";
    const fs::path target = folder / "client.dat";
    {
        PartFile held(part);
        held.append("first ", 6);
        held.append("second", 6);
        held.publish(target);
    }
    const std::optional<FileStatus> status = file_status(target);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->size, 12U);
    EXPECT_EQ(FolderStatusReader(folder).status_of("client.dat").value_or(FileStatus{}).size, 12U);
    EXPECT_FALSE(file_status(part).has_value());
    EXPECT_EQ(read_whole(target), "first second");
    EXPECT_EQ(update::crc32_of(target), update::crc_text(update::crc32_update(0, "first second")));

    // The record kept beside a ".part", written, read back and removed.
    const fs::path record = update::part_record_path(part);
    ASSERT_TRUE(update::write_part_record(record, "1a2b3c4d"));
    EXPECT_EQ(update::read_part_record(record), "1a2b3c4d");
    update::remove_part_record(record);
    EXPECT_FALSE(file_status(record).has_value());
}

TEST_F(LongPath, FilesAreReplacedAppendedToAndRemoved) {
    const fs::path file = folder / "state.json";
    replace_file_contents(file, "old");
    replace_file_contents(file, "new");
    EXPECT_EQ(read_whole(file), "new");
    EXPECT_FALSE(file_status(folder / "state.json.tmp").has_value());

    ASSERT_TRUE(write_whole_file(folder / "other", "moved"));
    atomic_replace(folder / "other", file);
    EXPECT_EQ(read_whole(file), "moved");

    ASSERT_TRUE(append_to_file(file, " and more"));
    EXPECT_EQ(read_whole(file), "moved and more");
    EXPECT_EQ(read_small_file(file, 5), std::nullopt);  // more than it may hold

    EXPECT_TRUE(remove_file(file));
    EXPECT_FALSE(remove_file(file));
    EXPECT_FALSE(FileReader(file).is_open());
}

}  // namespace
}  // namespace veyra::platform
