/*
 * Chooses the spelling of a path that a Win32 file call can take whatever its length. Both public
 * forms first have full_path normalise the path, then compare the length of the result with
 * LONG_PATH_FROM, and only from that length on does extended_form add a prefix. They differ in
 * what a short path comes back as: long_form returns it as given, full_long_form returns it in
 * full.
 */
#include "platform/win32/long_path.hpp"

#include <windows.h>

#include <algorithm>

namespace veyra::platform::win32 {

namespace {

bool starts_with(std::wstring_view text, std::wstring_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// GetFullPathNameW resolves "." and "..", turns "/" into "\" and drops what Win32 drops from a
// name, as every plain file call would; empty when it fails.
std::wstring full_path(const std::filesystem::path& path) {
    const std::wstring& given = path.native();
    if (given.empty()) return {};
    std::wstring full(std::max<std::size_t>(given.size() + 1, MAX_PATH), L'\0');
    for (;;) {
        // A full path of 300 characters first gets 301 back for the 260-character buffer; the
        // second round returns 300, which is below 301, and ends the loop.
        const DWORD length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return {};
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);  // too small: the length asked for counts the terminator
    }
}

}  // namespace

std::wstring extended_form(std::wstring_view full) {
    // These tests come before the UNC one, because "\\?\C:\a" also begins with two backslashes and
    // would be prefixed a second time.
    if (starts_with(full, L"\\\\?\\") || starts_with(full, L"\\\\.\\") || starts_with(full, L"\\??\\"))
        return std::wstring(full);
    if (starts_with(full, L"\\\\")) return L"\\\\?\\UNC\\" + std::wstring(full.substr(2));
    const bool drive = full.size() >= 3 && full[1] == L':' && full[2] == L'\\' &&
                       ((full[0] >= L'A' && full[0] <= L'Z') || (full[0] >= L'a' && full[0] <= L'z'));
    if (drive) return L"\\\\?\\" + std::wstring(full);
    return std::wstring(full);
}

std::wstring long_form(const std::filesystem::path& path) {
    // A failed full_path is empty, so it counts as short and the path goes out as given.
    const std::wstring full = full_path(path);
    if (full.size() < LONG_PATH_FROM) return path.native();
    return extended_form(full);
}

std::wstring full_long_form(const std::filesystem::path& path) {
    const std::wstring full = full_path(path);
    if (full.empty()) return path.native();
    if (full.size() < LONG_PATH_FROM) return full;
    return extended_form(full);
}

}  // namespace veyra::platform::win32
