/*
 * Converts text between UTF-8 and UTF-16 by measuring first and filling second, and words system
 * error codes through the same conversion. A failed conversion gives an empty string, which
 * system_message replaces with the bare number.
 */
#include "platform/win32/wide.hpp"

#include <climits>

#include <windows.h>

namespace veyra::platform::win32 {

std::wstring to_wide(std::string_view utf8) {
    // The conversion calls count in int; anything longer is not a string we hand to the system.
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int in_len = static_cast<int>(utf8.size());
    // Given an explicit length, the call counts no terminating zero: the two bytes of "é" give 1.
    const int out_len = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in_len, nullptr, 0);
    if (out_len <= 0) return {};
    std::wstring out(static_cast<std::size_t>(out_len), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in_len, out.data(), out_len);
    return out;
}

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int in_len = static_cast<int>(wide.size());
    const int out_len =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), in_len, nullptr, 0, nullptr, nullptr);
    if (out_len <= 0) return {};
    std::string out(static_cast<std::size_t>(out_len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), in_len, out.data(), out_len, nullptr, nullptr);
    return out;
}

std::string system_message(std::uint32_t code) {
    wchar_t* buffer = nullptr;
    // The system allocates the text and stores its address in `buffer`, hence the cast. Inserts
    // stay unexpanded because no arguments are passed for them.
    const DWORD len = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring_view text(buffer, buffer != nullptr ? len : 0);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.remove_suffix(1);
    // `text` only views `buffer`, so the copy has to be made before LocalFree.
    std::string message = to_utf8(text);
    if (buffer != nullptr) LocalFree(buffer);
    if (message.empty()) message = "system error " + std::to_string(code);
    return message;
}

}  // namespace veyra::platform::win32
