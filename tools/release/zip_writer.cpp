/*
 * Turns a folder into a ZIP in two phases: the whole tree is first listed, vetted and sorted in
 * memory, then each entry is handed to libzip in that order. Sorting, one fixed time and modes
 * reduced to a few values keep directory order, file times and exact permissions out of the
 * archive's bytes. libzip reads the member files only when the archive is closed, so the folder
 * must stay unchanged until write_folder_zip returns. Failures surface as PublishError, and an
 * archive not yet closed is discarded on the way out.
 */
#include "zip_writer.hpp"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <system_error>
#include <vector>

#include "file_digest.hpp"
#include "base/utf8.hpp"
#include "platform/platform.hpp"

namespace veyra::release {

namespace fs = std::filesystem;

namespace {

// Unix file-type bits of the mode kept in a member's external attributes.
constexpr std::uint32_t UNIX_REGULAR = 0100000;
constexpr std::uint32_t UNIX_FOLDER = 0040000;
// The MS-DOS attribute that marks a folder.
constexpr std::uint32_t DOS_FOLDER = 0x10;
constexpr int DEFLATE_LEVEL = 9;

struct Member {
    std::string name;  // "/"-separated; folders end with "/"
    fs::path source;   // empty for folders
    bool executable = false;
};

// Names are relative to `folder`, so the folder itself is no member. An empty folder gives an
// empty list, which the caller refuses.
std::vector<Member> members_of(const fs::path& folder) {
    std::vector<Member> members;
    try {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
            const std::u8string generic = entry.path().lexically_relative(folder).generic_u8string();
            std::string name(generic.begin(), generic.end());
            if (!utf8::is_valid(name)) throw PublishError("the launcher package holds a name that is not UTF-8: " + name);
            if (entry.is_directory()) {
                // is_directory follows links but the iterator does not descend into them, so a
                // linked folder would otherwise be stored as an empty one.
                if (entry.is_symlink()) throw PublishError("the launcher package holds a link to a folder: " + name);
                members.push_back({name + "/", {}, false});
            } else if (entry.is_regular_file()) {
                const fs::perms perms = entry.status().permissions();
                const bool executable = (perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
                members.push_back({std::move(name), entry.path(), executable});
            } else {
                throw PublishError("the launcher package holds something that is not a file: " + name);
            }
        }
    } catch (const fs::filesystem_error& failure) {
        throw PublishError(std::string("cannot list the launcher package: ") + failure.what());
    }
    // Directory iteration has no specified order. A folder's name is a prefix of its contents'
    // names, so "bin/" comes before "bin/app".
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.name < b.name; });
    return members;
}

// One fixed time for every member. A ZIP stores local time, so the moment is taken in local time
// too: the stored fields then read 2020-01-01 00:00 under any time zone.
std::time_t member_time() {
    std::tm fixed{};
    fixed.tm_year = 2020 - 1900;
    fixed.tm_mon = 0;
    fixed.tm_mday = 1;
    fixed.tm_isdst = -1;
    return std::mktime(&fixed);
}

// Owns the open archive: unless `zip` is cleared after a successful close, the destructor drops
// the pending changes. fail() copies libzip's error text before unwinding destroys the handle.
struct Archive {
    zip_t* zip = nullptr;
    ~Archive() {
        if (zip != nullptr) zip_discard(zip);
    }
    [[noreturn]] void fail(const std::string& what) const {
        throw PublishError(what + ": " + zip_strerror(zip));
    }
};

}  // namespace

void write_folder_zip(const fs::path& folder, const fs::path& zip_file) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw PublishError("the launcher package " + platform::path_to_utf8(folder) + " is not a folder");
    const std::vector<Member> members = members_of(folder);
    // libzip writes no file at all for an archive without members.
    if (members.empty()) throw PublishError("the launcher package " + platform::path_to_utf8(folder) + " is empty");
    const std::time_t when = member_time();

    // An error here is ignored because ZIP_EXCL makes the open below fail if the old file is still
    // there. Listing comes first, so a refused folder leaves the old archive in place.
    fs::remove(zip_file, ec);
    Archive archive;
    int error = 0;
    const std::string zip_name = platform::path_to_utf8(zip_file);
    archive.zip = zip_open(zip_name.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (archive.zip == nullptr) {
        zip_error_t failure;
        zip_error_init_with_code(&failure, error);
        const std::string text = zip_error_strerror(&failure);
        zip_error_fini(&failure);
        throw PublishError("cannot create " + zip_name + ": " + text);
    }

    for (const Member& member : members) {
        zip_int64_t index = -1;
        std::uint32_t mode = 0;
        if (member.source.empty()) {
            index = zip_dir_add(archive.zip, member.name.c_str(), ZIP_FL_ENC_UTF_8);
            if (index < 0) archive.fail("cannot add " + member.name);
            // The Unix mode fills the high 16 bits and the DOS attributes the low ones: 040755
            // octal is 0x41ED, giving 0x41ED0010.
            mode = ((UNIX_FOLDER | 0755U) << 16U) | DOS_FOLDER;
        } else {
            const std::string source = platform::path_to_utf8(member.source);
            zip_source_t* data = zip_source_file(archive.zip, source.c_str(), 0, -1);
            if (data == nullptr) archive.fail("cannot read " + source);
            index = zip_file_add(archive.zip, member.name.c_str(), data, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                // The archive takes over the source only when the add succeeds; until then it must
                // be freed here.
                zip_source_free(data);
                archive.fail("cannot add " + member.name);
            }
            if (zip_set_file_compression(archive.zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, DEFLATE_LEVEL) != 0) {
                archive.fail("cannot compress " + member.name);
            }
            mode = (UNIX_REGULAR | (member.executable ? 0755U : 0644U)) << 16U;
        }
        const auto at = static_cast<zip_uint64_t>(index);
        if (zip_file_set_mtime(archive.zip, at, when, 0) != 0 ||
            zip_file_set_external_attributes(archive.zip, at, 0, ZIP_OPSYS_UNIX, mode) != 0) {
            archive.fail("cannot describe " + member.name);
        }
    }
    if (zip_close(archive.zip) != 0) archive.fail("cannot write " + zip_name);
    // A successful close has already freed the handle, so the destructor must not discard it
    // again.
    archive.zip = nullptr;
}

}  // namespace veyra::release
