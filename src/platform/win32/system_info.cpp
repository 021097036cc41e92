#include <windows.h>
#include <winhttp.h>

#include <string>

#include "platform/platform.hpp"
#include "platform/win32/library.hpp"
#include "platform/win32/wide.hpp"

namespace veyra::platform {

namespace {

// RtlGetVersion tells the true version; GetVersionEx lies to programs without a manifest.
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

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
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
    std::wstring servers = config.lpszProxy != nullptr ? config.lpszProxy : L"";
    if (config.lpszProxy != nullptr) GlobalFree(config.lpszProxy);
    if (config.lpszProxyBypass != nullptr) GlobalFree(config.lpszProxyBypass);
    if (config.lpszAutoConfigUrl != nullptr) GlobalFree(config.lpszAutoConfigUrl);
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

}  // namespace veyra::platform
