// The download's temporary file: one holder at a time whatever name reaches the file, and what is
// published or read back is what went through the holder. windows/part_file_wtest.cpp adds the
// Win32 names (short names, case) and the handle's sharing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.hpp"
#include "support/temp_dir.hpp"

namespace veyra::platform {
namespace {

namespace fs = std::filesystem;

void append_text(PartFile& part, const std::string& text) {
    part.append(text.data(), text.size());
}

std::string read_all(PartFile& part) {
    std::string bytes(part.size(), '\0');
    bytes.resize(part.read_at(0, bytes.data(), bytes.size()));
    return bytes;
}

TEST(PartFile, OneHolderAtATimeWhateverNameReachesTheFile) {
    enum class Second { SameName, HardLink, LinkedFolder };
    struct Row {
        const char* name;
        Second second;
    };
    const Row rows[] = {
        {"the same name", Second::SameName},
        {"a hard link", Second::HardLink},
        {"a folder reached through a link, as a folding file system reaches one file by two names",
         Second::LinkedFolder},
    };
    std::string unavailable;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::TempDir dir;
        fs::create_directories(dir.path() / "bin");
        const fs::path first = dir.path() / "bin" / "x.dll.part";
        fs::path second = first;
        {
            PartFile held(first);
            append_text(held, "signed ");
            try {
                if (row.second == Second::HardLink) {
                    second = dir.path() / "bin" / "link.part";
                    fs::create_hard_link(first, second);
                } else if (row.second == Second::LinkedFolder) {
                    fs::create_directory_symlink(dir.path() / "bin", dir.path() / "alias");
                    second = dir.path() / "alias" / "x.dll.part";
                }
            } catch (const fs::filesystem_error& failure) {
                unavailable += std::string(row.name) + ": " + failure.what() + "\n";
                continue;
            }
            EXPECT_THROW(PartFile{second}, PartFileBusy);
            append_text(held, "bytes");
            EXPECT_EQ(read_all(held), "signed bytes");
        }
        // Let go: the second name opens the same file, bytes and all, and holds it in turn.
        PartFile again(second);
        EXPECT_EQ(read_all(again), "signed bytes");
        EXPECT_THROW(PartFile{first}, PartFileBusy);
    }
    // mingw's std::filesystem makes no folder links on Windows.
    if (!unavailable.empty()) GTEST_SKIP() << "this system cannot make these second names:\n" << unavailable;
}

TEST(PartFile, PublishMovesExactlyTheBytesWrittenThroughTheHolder) {
    testing::TempDir dir;
    const fs::path part_path = dir.write("x.dll.part", "a leftover");
    const fs::path target = dir.write("x.dll", "the old file");
    {
        PartFile part(part_path);
        EXPECT_EQ(part.size(), 10U);
        std::string middle(3, '\0');
        EXPECT_EQ(part.read_at(2, middle.data(), middle.size()), 3U);
        EXPECT_EQ(middle, "lef");
        EXPECT_EQ(part.read_at(8, middle.data(), middle.size()), 2U);  // short at the end
        part.empty();
        EXPECT_EQ(part.size(), 0U);
        append_text(part, "the new file");
        part.publish(target);
    }
    EXPECT_EQ(testing::read_file(target), "the new file");
    EXPECT_FALSE(fs::exists(part_path));
    // Published means let go: the name is free for the next download.
    PartFile next(part_path);
    EXPECT_EQ(next.size(), 0U);
}

TEST(PartFile, AFailedPublishKeepsTheFileHeldAndDiscardRemovesIt) {
    testing::TempDir dir;
    const fs::path part_path = dir.path() / "busy.part";
    fs::create_directories(dir.path() / "busy" / "inside");  // a folder holds the target's name
    PartFile part(part_path);
    append_text(part, "checked");
    EXPECT_THROW(part.publish(dir.path() / "busy"), std::system_error);
    EXPECT_THROW(PartFile{part_path}, PartFileBusy);
    EXPECT_EQ(read_all(part), "checked");
    part.discard();
    EXPECT_FALSE(fs::exists(part_path));
    EXPECT_TRUE(fs::is_directory(dir.path() / "busy" / "inside"));
}

// Another file moved under the held name (which Windows refuses while the handle is held, and
// POSIX allows) is never what publish moves into place.
TEST(PartFile, AFileSwappedUnderTheHeldNameIsNeverPublished) {
    testing::TempDir dir;
    const fs::path part_path = dir.path() / "x.dll.part";
    const fs::path target = dir.write("x.dll", "the old file");
    const fs::path other = dir.write("other", "unchecked bytes");
    PartFile part(part_path);
    append_text(part, "checked bytes");
    bool swapped = true;
    try {
        fs::rename(other, part_path);
    } catch (const fs::filesystem_error&) {
        swapped = false;
    }
    if (swapped) {
        EXPECT_THROW(part.publish(target), std::system_error);
        EXPECT_EQ(testing::read_file(target), "the old file");
    } else {
        part.publish(target);
        EXPECT_EQ(testing::read_file(target), "checked bytes");
    }
}

TEST(PartFile, ANameThatCannotBeOpenedFailsWithTheSystemsError) {
    testing::TempDir dir;
    fs::create_directories(dir.path() / "folder.part");
    EXPECT_THROW(PartFile{dir.path() / "folder.part"}, std::system_error);
    EXPECT_THROW(PartFile{dir.path() / "missing" / "x.part"}, std::system_error);
}

// Threads of one process racing for one file under two names: at no moment do two hold it, and
// every byte a holder wrote is there afterwards.
TEST(PartFile, ThreadsRacingForOneFileNeverHoldItTogether) {
    testing::TempDir dir;
    const fs::path name = dir.path() / "x.part";
    const fs::path link = dir.path() / "link.part";
    { PartFile create(name); }
    fs::create_hard_link(name, link);
    std::atomic<int> holders{0};
    std::atomic<int> most{0};
    std::atomic<int> holds{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                try {
                    PartFile part((t + i) % 2 == 0 ? name : link);
                    const int now = ++holders;
                    int seen = most.load();
                    while (now > seen && !most.compare_exchange_weak(seen, now)) {
                    }
                    const char byte = static_cast<char>('a' + t);
                    part.append(&byte, 1);
                    ++holds;
                    --holders;
                } catch (const PartFileBusy&) {
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_GT(holds.load(), 0);
    EXPECT_EQ(fs::file_size(name), static_cast<std::uintmax_t>(holds.load()));
}

}  // namespace
}  // namespace veyra::platform
