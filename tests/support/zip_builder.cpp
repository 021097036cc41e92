/*
 * Opens a new archive with libzip, adds the members in order and lets the closing call write them
 * out. Once the archive is open, a failure goes through one helper that discards it and throws.
 */
#include "support/zip_builder.hpp"

#include <stdexcept>

#include <zip.h>

#include "platform/platform.hpp"

namespace veyra::testing {

void write_zip(const std::filesystem::path& file, const std::vector<ZipMember>& members) {
    int error = 0;
    zip_t* archive = zip_open(platform::path_to_utf8(file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("cannot create " + platform::path_to_utf8(file));
    // The text is built before the discard, because zip_strerror reads the error from the archive
    // that zip_discard frees.
    const auto fail = [&](const std::string& what) {
        const std::string text = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error(text);
    };
    for (const ZipMember& member : members) {
        zip_int64_t index = -1;
        if (!member.name.empty() && member.name.back() == '/') {
            index = zip_dir_add(archive, member.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip reads the buffer when the archive is closed; the members outlive that.
            zip_source_t* source = zip_source_buffer(archive, member.content.data(), member.content.size(), 0);
            if (source == nullptr) fail("cannot add " + member.name);
            index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) {
                // libzip owns the source only after a successful add, so here it is still ours to
                // free.
                zip_source_free(source);
                fail("cannot add " + member.name);
            }
        }
        if (index < 0) fail("cannot add " + member.name);
        const auto at = static_cast<zip_uint64_t>(index);
        if (member.stored && zip_set_file_compression(archive, at, ZIP_CM_STORE, 0) != 0) fail("cannot store");
        // The Unix mode sits in the upper 16 bits of the attributes: 0100755 (0x81ED) is stored as
        // 0x81ED0000.
        if (member.posix_mode &&
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, *member.posix_mode << 16U) != 0)
            fail("cannot set the mode of " + member.name);
    }
    // A failed close leaves the archive open, so the helper can still read its error and discard
    // it.
    if (zip_close(archive) != 0) fail("cannot write " + file.string());
}

}  // namespace veyra::testing
