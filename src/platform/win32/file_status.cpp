#include <limits>

#include <windows.h>

#include "platform/platform.hpp"
#include "platform/win32/long_path.hpp"

namespace veyra::platform {

namespace {

// FILETIME counts 100 ns intervals from 1601-01-01; this many of them reach 1970-01-01.
constexpr std::int64_t ticks_1601_to_1970 = 116444736000000000;

std::uint64_t combine(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

std::int64_t unix_nanoseconds(const FILETIME& time) {
    const std::uint64_t ticks = combine(time.dwHighDateTime, time.dwLowDateTime);
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // Dates past the year 2262 do not fit in signed nanoseconds; clamping keeps them "newest".
    if (ticks > static_cast<std::uint64_t>(max)) return max;
    const std::int64_t since_epoch = static_cast<std::int64_t>(ticks) - ticks_1601_to_1970;
    if (since_epoch > max / 100) return max;
    return since_epoch * 100;
}

// GetFileAttributesExW describes a symbolic link itself, not its target; opening the path follows
// the link, which is what the POSIX body's stat does too.
std::optional<FileStatus> status_through_link(const std::filesystem::path& path) {
    HANDLE file = CreateFileW(win32::long_form(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!ok || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    return FileStatus{combine(info.nFileSizeHigh, info.nFileSizeLow),
                      unix_nanoseconds(info.ftLastWriteTime)};
}

}  // namespace

std::optional<FileStatus> file_status(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(win32::long_form(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return status_through_link(path);
    return FileStatus{combine(data.nFileSizeHigh, data.nFileSizeLow),
                      unix_nanoseconds(data.ftLastWriteTime)};
}

// Win32 opens files by full path only: the folder object keeps the path.
FolderStatusReader::FolderStatusReader(std::filesystem::path folder) : folder_(std::move(folder)) {}

FolderStatusReader::~FolderStatusReader() = default;

std::optional<FileStatus> FolderStatusReader::status_of(const std::filesystem::path& relative) const {
    return file_status(folder_ / relative);
}

}  // namespace veyra::platform
