/*
 * Unpacks a zip archive into a folder with libzip, within limits on the number of members and on
 * the bytes they inflate to. unpack_zip walks the members in archive order, turns each name into a
 * relative path through member_destination and hands files to extract_member. One byte budget runs
 * through the whole archive. A failure throws and leaves the members already written on disk; the
 * self-update then removes its work folder.
 */
#include "selfupdate/unpack.hpp"

#include <fstream>
#include <memory>
#include <vector>

#include <zip.h>

#include "platform/platform.hpp"
#include "selfupdate/package.hpp"

namespace veyra::selfupdate {

namespace {

constexpr std::uint32_t POSIX_TYPE_MASK = 0170000;
constexpr std::uint32_t POSIX_SYMLINK = 0120000;
constexpr std::uint32_t POSIX_ANY_EXECUTE = 0111;

// The archive is opened only for reading, so it is discarded rather than closed with zip_close,
// which would write changes back.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct MemberCloser {
    void operator()(zip_file_t* member) const { zip_fclose(member); }
};

std::string archive_error(zip_t* archive) { return zip_strerror(archive); }

std::unique_ptr<zip_t, ArchiveCloser> open_archive(const std::filesystem::path& zip) {
    int error = 0;
    // ZIP_CHECKCONS adds consistency checks of the archive's structure, so an inconsistent file
    // fails here, before a member is written.
    zip_t* archive = zip_open(platform::path_to_utf8(zip).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        // With no archive to ask, the bare error code is turned into text through a temporary
        // error object. The text is copied before zip_error_fini releases it.
        zip_error_t detail;
        zip_error_init_with_code(&detail, error);
        std::string text = zip_error_strerror(&detail);
        zip_error_fini(&detail);
        throw UnpackError("cannot open " + zip.string() + ": " + text);
    }
    return std::unique_ptr<zip_t, ArchiveCloser>(archive);
}

// The POSIX mode a Unix archiver stored in the external attributes, or nullopt for other hosts.
std::optional<std::uint32_t> posix_mode(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return std::nullopt;
    if (system != ZIP_OPSYS_UNIX) return std::nullopt;
    // The mode sits in the upper 16 bits: attributes 0x81ED0000 give 0x81ED, octal 0100755, a
    // regular file with rwxr-xr-x.
    return attributes >> 16U;
}

void extract_member(zip_t* archive, zip_uint64_t index, const std::filesystem::path& destination,
                    std::uint64_t& budget) {
    const std::unique_ptr<zip_file_t, MemberCloser> member(zip_fopen_index(archive, index, 0));
    if (!member) throw UnpackError("cannot read member " + std::to_string(index) + ": " + archive_error(archive));
    // An archive need not list a folder before the files in it, or at all.
    std::filesystem::create_directories(destination.parent_path());
    // Two members with the same destination do not fail: the later one replaces the earlier.
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    if (!out) throw UnpackError("cannot create " + destination.string());
    std::vector<char> buffer(PACKAGE_CHUNK_BYTES);
    for (;;) {
        // The bytes actually inflated count, not the sizes the archive claims.
        const zip_int64_t got = zip_fread(member.get(), buffer.data(), buffer.size());
        if (got < 0) throw UnpackError("cannot read " + destination.filename().string() + " from the archive: " +
                                       zip_file_strerror(member.get()));
        if (got == 0) break;
        // Tested before the subtraction, which would wrap around on an unsigned budget. With 4
        // bytes left, a piece of 4 passes and leaves 0, while a piece of 5 throws before it is
        // written.
        if (static_cast<std::uint64_t>(got) > budget) throw UnpackError("the archive unpacks beyond its size limit");
        budget -= static_cast<std::uint64_t>(got);
        out.write(buffer.data(), got);
        if (!out) throw UnpackError("cannot write " + destination.string());
    }
    out.close();
    if (!out) throw UnpackError("cannot write " + destination.string());
}

}  // namespace

// Rebuilds the name from its components, splitting at both kinds of slash. Empty, "." and ".."
// components are dropped, not resolved: "C:\a/../b.txt" gives a/b.txt, and "/x" gives x. A name
// with nothing left, such as "../", gives nullopt.
std::optional<std::filesystem::path> member_destination(std::string_view member_name) {
    std::filesystem::path result;
    std::size_t start = 0;
    bool first = true;
    // Equality is let in so that an empty name or a trailing slash ends with one empty component,
    // which is dropped.
    while (start <= member_name.size()) {
        std::size_t end = member_name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = member_name.size();
        std::string_view component = member_name.substr(start, end - start);
        // "C:" at the front is a drive, whatever follows it.
        if (first && component.size() >= 2 && component[1] == ':') component.remove_prefix(2);
        first = false;
        if (!component.empty() && component != "." && component != "..") result /= platform::path_from_utf8(component);
        start = end + 1;
    }
    if (result.empty()) return std::nullopt;
    return result;
}

void unpack_zip(const std::filesystem::path& zip, const std::filesystem::path& target, const UnpackLimits& limits) {
    const auto archive = open_archive(zip);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) throw UnpackError("cannot list " + zip.string());
    // A negative count has been ruled out above, so the cast keeps its value.
    if (static_cast<std::uint64_t>(count) > limits.max_members)
        throw UnpackError("the archive holds more than " + std::to_string(limits.max_members) + " members");
    std::filesystem::create_directories(target);
    std::uint64_t budget = limits.max_total_bytes;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        const char* raw_name = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        if (raw_name == nullptr) throw UnpackError("cannot read the name of member " + std::to_string(index));
        const std::string_view name(raw_name);
        const std::optional<std::uint32_t> mode = posix_mode(archive.get(), index);
        // A link's mode such as 0120777 masks to 0120000. The whole archive is refused, not just
        // this member.
        if (mode && (*mode & POSIX_TYPE_MASK) == POSIX_SYMLINK)
            throw UnpackError("the archive holds a symbolic link: " + std::string(name));
        const std::optional<std::filesystem::path> relative = member_destination(name);
        if (!relative) continue;
        const std::filesystem::path destination = target / *relative;
        // The name cannot be empty here, since an empty one has no destination and was passed
        // over. A trailing slash of either kind marks a folder.
        if (name.back() == '/' || name.back() == '\\') {
            std::filesystem::create_directories(destination);
            continue;
        }
        extract_member(archive.get(), index, destination, budget);
        // Only execute bits are taken from the archive and added to what the new file has: 0100755
        // adds 0111, and 0100644 changes nothing.
        if (mode && (*mode & POSIX_ANY_EXECUTE) != 0) {
            std::filesystem::permissions(destination,
                                         static_cast<std::filesystem::perms>(*mode & POSIX_ANY_EXECUTE),
                                         std::filesystem::perm_options::add);
        }
    }
}

}  // namespace veyra::selfupdate
