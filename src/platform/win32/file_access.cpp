/*
 * Makes folders, deletes and writes files, and reads them in pieces or at an offset, passing each
 * path through long_form or full_long_form before Windows sees it. Folder making reduces the path
 * to a plain full form, then climbs to the nearest folder that exists and creates downwards from
 * there. Only that part throws; the file operations report failure through their return value. A
 * FileReader holds one handle from construction to destruction, and both of its read methods work
 * on it.
 */
#include <windows.h>

#include <algorithm>
#include <system_error>

#include "platform/platform.hpp"
#include "platform/win32/long_path.hpp"
#include "platform/win32/wide.hpp"

namespace veyra::platform {

namespace {

// Largest piece one ReadFile or WriteFile call is asked to move.
constexpr std::size_t PIECE_BYTES = 1U << 30U;

HANDLE file_handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool is_folder(const std::wstring& full) {
    const DWORD attributes = GetFileAttributesW(win32::long_form(full).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// "C:", "C:\\" or "\\\\server\\share": nothing above it can be made.
bool is_root(const std::wstring& full) {
    // Three characters cover "C:" and "C:\". For a share, "\\server\share" has no backslash after
    // the one that ends the server name, while "\\server\share\a" has and so is not a root.
    if (full.size() <= 3) return true;
    if (!full.starts_with(L"\\\\")) return false;
    const std::size_t server_end = full.find(L'\\', 2);
    return server_end == std::wstring::npos || full.find(L'\\', server_end + 1) == std::wstring::npos;
}

// The folder above a full path, or empty above the root.
std::wstring parent_of(const std::wstring& full) {
    // "C:\games\veyra" gives "C:\games", whose own parent "C:" counts as a root and comes back
    // empty, which ends the climb in make_folder.
    const std::size_t cut = full.find_last_of(L'\\');
    if (cut == std::wstring::npos) return {};
    std::wstring parent = full.substr(0, cut);
    if (is_root(parent)) return {};
    return parent;
}

[[noreturn]] void cannot_make(DWORD error, const std::wstring& folder) {
    throw std::system_error(static_cast<int>(error), std::system_category(),
                            "cannot make the folder \"" + win32::to_utf8(std::wstring_view(folder)) + "\"");
}

// Each missing folder from the top down, through the extended form where the path is long.
void make_folder(const std::wstring& full) {
    if (is_folder(full)) return;
    if (CreateDirectoryW(win32::long_form(full).c_str(), nullptr)) return;
    DWORD error = GetLastError();
    // Only a missing parent is worth climbing for; other errors would come back the same. Each
    // recursion gets a shorter path, so it ends at the root at the latest.
    if (error == ERROR_PATH_NOT_FOUND) {
        const std::wstring parent = parent_of(full);
        if (parent.empty()) cannot_make(error, full);
        make_folder(parent);
        if (CreateDirectoryW(win32::long_form(full).c_str(), nullptr)) return;
        error = GetLastError();
    }
    // A folder another thread made meanwhile will do.
    if (error == ERROR_ALREADY_EXISTS && is_folder(full)) return;
    cannot_make(error, full);
}

}  // namespace

void create_folders(const std::filesystem::path& folder) {
    // "\\?\UNC\server\share\a" loses its 8-character prefix and gets "\\" back, giving
    // "\\server\share\a". The UNC form is tested first because it also begins with the shorter
    // "\\?\".
    std::wstring full = win32::full_long_form(folder);
    // Worked on without the prefix, which parent_of would take for a part of the path.
    if (full.starts_with(L"\\\\?\\UNC\\")) full = L"\\\\" + full.substr(8);
    else if (full.starts_with(L"\\\\?\\")) full = full.substr(4);
    while (full.size() > 3 && full.back() == L'\\') full.pop_back();
    if (full.empty()) return;
    make_folder(full);
}

bool remove_file(const std::filesystem::path& path) noexcept {
    try {
        return DeleteFileW(win32::long_form(path).c_str()) != 0;
    } catch (...) {
        return false;
    }
}

// CREATE_ALWAYS empties an existing file on opening, so after a false return the old content may
// already be gone. Empty `bytes` leaves an empty file and returns true.
bool write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
    HANDLE file = CreateFileW(win32::long_form(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    while (ok && !bytes.empty()) {
        DWORD written = 0;
        const auto ask = static_cast<DWORD>(std::min(bytes.size(), PIECE_BYTES));
        // A write that succeeds but moves nothing counts as failure, or the loop would never end.
        ok = WriteFile(file, bytes.data(), ask, &written, nullptr) && written > 0;
        if (ok) bytes.remove_prefix(written);
    }
    // CloseHandle stands first so that the handle is closed even when a write failed.
    return CloseHandle(file) && ok;
}

FileReader::FileReader(const std::filesystem::path& path) {
    HANDLE file = CreateFileW(win32::long_form(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<std::intptr_t>(file);
}

FileReader::~FileReader() {
    if (handle_ != -1) CloseHandle(file_handle(handle_));
}

// May return less than `count`, at most PIECE_BYTES per call, so callers loop; 0 means the end of
// the file and nullopt a failure.
std::optional<std::size_t> FileReader::read(char* buffer, std::size_t count) {
    if (handle_ == -1) return std::nullopt;
    DWORD got = 0;
    const auto ask = static_cast<DWORD>(std::min(count, PIECE_BYTES));
    if (!ReadFile(file_handle(handle_), buffer, ask, &got, nullptr)) return std::nullopt;
    return got;
}

std::optional<std::size_t> FileReader::read_at(std::uint64_t offset, char* buffer, std::size_t count) {
    if (handle_ == -1) return std::nullopt;
    // On a handle opened for synchronous reads the offset in OVERLAPPED is where the read starts.
    OVERLAPPED at{};
    // An offset of 5 GiB, 0x140000000, splits into Offset 0x40000000 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFULL);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32U);
    DWORD got = 0;
    const auto ask = static_cast<DWORD>(std::min(count, PIECE_BYTES));
    if (!ReadFile(file_handle(handle_), buffer, ask, &got, &at)) {
        // With an OVERLAPPED, reading at or past the end fails with this error instead of
        // succeeding with 0 bytes; returning 0 matches read().
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        return std::nullopt;
    }
    return got;
}

}  // namespace veyra::platform
