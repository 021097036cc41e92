#include <windows.h>

#include <cwchar>
#include <string>

#include "platform/platform.hpp"
#include "platform/win32/library.hpp"
#include "platform/win32/wide.hpp"

namespace veyra::platform {

namespace {

// RtlGetVersion tells the true version; GetVersionEx lies to programs without a manifest.
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

// A proxy list longer than this is not one anybody typed; a longer value is treated as unset.
constexpr std::size_t max_proxy_server_chars = 4096;

}  // namespace

std::string os_description() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    const auto rtl_get_version = win32::system_function<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
    if (rtl_get_version == nullptr || rtl_get_version(&info) != 0) return "Windows";
    const std::string release = info.dwMajorVersion == 10 && info.dwBuildNumber >= 22000 ? "11"
                                : std::to_string(info.dwMajorVersion);
    return "Windows " + release + " " + std::to_string(info.dwMajorVersion) + "." +
           std::to_string(info.dwMinorVersion) + "." + std::to_string(info.dwBuildNumber);
}

std::optional<std::string> internet_settings_proxy(std::string_view scheme) {
    // The values the Internet Options dialog writes and every WinINet program reads. WinHTTP's
    // per-user query reads a binary blob beside them instead, which tools that set only these two
    // values (group policy scripts, `reg add`) leave stale.
    const wchar_t* const key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    DWORD enabled = 0;
    DWORD size = sizeof enabled;
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"ProxyEnable", RRF_RT_REG_DWORD, nullptr, &enabled, &size) !=
            ERROR_SUCCESS ||
        enabled == 0)
        return std::nullopt;
    std::wstring servers(max_proxy_server_chars, L'\0');
    size = static_cast<DWORD>(servers.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"ProxyServer", RRF_RT_REG_SZ, nullptr,
                     servers.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    servers.resize(std::wcslen(servers.c_str()));
    if (servers.empty()) return std::nullopt;
    // Either one "host:port" for every scheme, or a list like "http=h:p;https=h:p".
    const std::string list = win32::to_utf8(std::wstring_view(servers));
    if (list.find('=') == std::string::npos) return list;
    const std::string wanted = std::string(scheme) + "=";
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find_first_of("; ", start);
        if (end == std::string::npos) end = list.size();
        const std::string entry = list.substr(start, end - start);
        if (entry.rfind(wanted, 0) == 0 && entry.size() > wanted.size()) return entry.substr(wanted.size());
        start = end + 1;
    }
    return std::nullopt;
}

// The certificates live in the system store, not in a file.
bool trust_store_is_native() { return true; }
// OpenSSL was built to look in a folder of the build machine, which means nothing here and could be
// made by any user.
bool tls_library_configuration_is_trusted() { return false; }

}  // namespace veyra::platform
