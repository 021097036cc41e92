// One handle for the whole life of the download's temporary file. It shares reading only, so no
// other open that would write or delete succeeds, whatever name it uses (a short name, another
// case), in this process or another; the rename and the removal go through the same handle, so
// the file moved into place is the one written here, never another file put under its name.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/platform.hpp"
#include "platform/win32/long_path.hpp"
#include "platform/win32/wide.hpp"

namespace veyra::platform {

namespace {

HANDLE file_handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

[[noreturn]] void fail(DWORD error, const char* what, const std::filesystem::path& path) {
    throw std::system_error(static_cast<int>(error), std::system_category(),
                            std::string(what) + " \"" + win32::to_utf8(path) + "\"");
}

// Splits a 64-bit file position into the two halves Win32 takes: 5 GiB, 0x140000000, becomes
// Offset 0x40000000 and OffsetHigh 1. Reads and writes thus name their own position and do not
// depend on the handle's file pointer.
OVERLAPPED at_offset(std::uint64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

// Largest piece one ReadFile or WriteFile call is asked to move.
constexpr std::size_t PIECE_BYTES = 1U << 30U;

}  // namespace

// Opens the file or creates it, and keeps what an earlier run left: end_ starts at the present
// size, so append continues from there. Throws PartFileBusy when another open handle conflicts,
// and system_error for other failures.
PartFile::PartFile(const std::filesystem::path& path) : path_(path) {
    // DELETE: the rename and the removal are made through this handle.
    HANDLE file = CreateFileW(win32::long_form(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION)
            throw PartFileBusy("another download holds \"" + win32::to_utf8(path) + "\"");
        fail(error, "cannot open", path);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        const DWORD error = GetLastError();
        // The destructor does not run for an object whose constructor throws, so the handle is
        // closed here, after the error code is saved.
        CloseHandle(file);
        fail(error, "cannot read the size of", path);
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    end_ = static_cast<std::uint64_t>(size.QuadPart);
}

PartFile::~PartFile() {
    release();
}

// Closes the handle at most once: -1 marks it as gone, so the destructor does nothing more after
// publish or discard.
void PartFile::release() noexcept {
    if (handle_ == -1) return;
    CloseHandle(file_handle(handle_));
    handle_ = -1;
}

// Reads until count bytes have arrived or the file ends, so a result below count means the end was
// reached. Other failures throw.
std::size_t PartFile::read_at(std::uint64_t offset, char* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        OVERLAPPED where = at_offset(offset + done);
        DWORD got = 0;
        // A DWORD cannot hold every size_t, so a request of 2.5 GiB goes out as pieces of 1, 1 and
        // 0.5 GiB.
        const auto ask = static_cast<DWORD>(std::min(count - done, PIECE_BYTES));
        if (!ReadFile(file_handle(handle_), buffer + done, ask, &got, &where)) {
            const DWORD error = GetLastError();
            // With an explicit offset, a read starting at or past the end fails with this code
            // instead of succeeding with zero bytes.
            if (error == ERROR_HANDLE_EOF) break;
            fail(error, "cannot read", path_);
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

// Writes at end_, which moves on only by what the system reports as written. If a later piece
// throws, end_ still counts the pieces before it.
void PartFile::append(const char* data, std::size_t count) {
    while (count > 0) {
        OVERLAPPED where = at_offset(end_);
        DWORD written = 0;
        const auto ask = static_cast<DWORD>(std::min(count, PIECE_BYTES));
        if (!WriteFile(file_handle(handle_), data, ask, &written, &where) || written == 0)
            fail(GetLastError(), "cannot write", path_);
        data += written;
        count -= written;
        end_ += written;
    }
}

void PartFile::empty() {
    // A zeroed structure asks for an end of file at 0. The handle stays open, and the next append
    // starts at the beginning.
    FILE_END_OF_FILE_INFO end{};
    if (!SetFileInformationByHandle(file_handle(handle_), FileEndOfFileInfo, &end, sizeof end))
        fail(GetLastError(), "cannot empty", path_);
    end_ = 0;
}

// Only ever shortens: with end_ at 100, a size of 100 or more changes nothing, while 60 drops the
// last 40 bytes and the next append starts at 60.
void PartFile::cut_to(std::uint64_t size) {
    if (size >= end_) return;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(file_handle(handle_), FileEndOfFileInfo, &end, sizeof end))
        fail(GetLastError(), "cannot shorten", path_);
    end_ = size;
}

// Renames the open file onto target, replacing a file already there. On success the handle is
// closed and the object is finished; on failure it throws with the handle still open, so the
// caller can try again or discard.
void PartFile::publish(const std::filesystem::path& target) {
    const std::wstring name = win32::full_long_form(target);
    const std::size_t name_bytes = name.size() * sizeof(wchar_t);
    // FILE_RENAME_INFO ends in a variable-length name, so the block is the structure plus the
    // name's bytes. FileNameLength counts bytes without a terminator: 10 characters give 20.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes, 0);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(info->FileName, name.c_str(), name_bytes);
    if (!SetFileInformationByHandle(file_handle(handle_), FileRenameInfo, info, static_cast<DWORD>(buffer.size()))) {
        const DWORD error = GetLastError();
        throw std::system_error(
            static_cast<int>(error), std::system_category(),
            "cannot move \"" + win32::to_utf8(path_) + "\" over \"" + win32::to_utf8(target) + "\"");
    }
    release();
}

void PartFile::discard() noexcept {
    if (handle_ == -1) return;
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    // Marks the file for deletion, which happens once its handles are closed, hence the release at
    // the end. If the mark is refused, the file is emptied instead, so that no old bytes are left
    // to continue from.
    if (!SetFileInformationByHandle(file_handle(handle_), FileDispositionInfo, &remove, sizeof remove)) {
        FILE_END_OF_FILE_INFO end{};
        if (SetFileInformationByHandle(file_handle(handle_), FileEndOfFileInfo, &end, sizeof end)) end_ = 0;
    }
    release();
}

}  // namespace veyra::platform
