// Private to the Win32 bodies: paths longer than the old 260-character limit. The plain Win32
// file calls refuse them unless the process is long-path aware and the machine allows it, which a
// player's machine need not; the extended form ("\\?\C:\..." and "\\?\UNC\server\share\...")
// passes on any Windows. That form reaches the file system as it is written: no "." or ".." is
// resolved, no "/" read as a separator, no trailing dot or blank dropped. So it is made only from a
// full path the system itself normalised, and only for paths that need it: a short path keeps
// the behaviour it always had.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace veyra::platform::win32 {

// From this length on a full path gets the extended form: CreateDirectoryW stops 12 characters
// short of 260, to leave room for an 8.3 name inside the folder.
inline constexpr std::size_t LONG_PATH_FROM = 260 - 12;

// `full`, a full path as GetFullPathNameW gives it, in the extended form: "C:\a" becomes
// "\\?\C:\a", "\\server\share\a" becomes "\\?\UNC\server\share\a"; a path in a device or an
// extended form already, or that is not full, is returned as it is.
std::wstring extended_form(std::wstring_view full);

// What to hand a file call for `path`: the path as given when its full form is shorter than
// LONG_PATH_FROM, else the extended form of its full path.
std::wstring long_form(const std::filesystem::path& path);

// The full path, in the extended form when it is long: for calls that take nothing but a full
// path (a rename through a handle).
std::wstring full_long_form(const std::filesystem::path& path);

}  // namespace veyra::platform::win32
