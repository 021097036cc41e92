#include <windows.h>

#include "platform/platform.hpp"
#include "platform/win32/environment_block.hpp"
#include "platform/win32/wide.hpp"

namespace veyra::platform {

Environment current_environment() {
    Environment environment;
    wchar_t* block = GetEnvironmentStringsW();
    if (block == nullptr) return environment;
    for (const wchar_t* entry = block; *entry != L'\0';) {
        const std::wstring_view text(entry);
        entry += text.size() + 1;
        // The "=C:=C:\games" entries hold each drive's current directory. They stay: a child
        // normally inherits them, and dropping them would change how it resolves "D:file".
        // Their name begins with '=', so the separator is searched for after the first character.
        const std::size_t separator = text.find(L'=', 1);
        if (separator == std::wstring_view::npos) continue;
        environment.emplace_back(win32::to_utf8(text.substr(0, separator)),
                                 win32::to_utf8(text.substr(separator + 1)));
    }
    FreeEnvironmentStringsW(block);
    return environment;
}

std::optional<std::string> environment_variable(std::string_view name) {
    const std::wstring wide_name = win32::to_wide(name);
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();  // set and empty
        }
        // A value longer than the buffer reports the size it needs, terminator included.
        if (length < value.size()) {
            value.resize(length);
            return win32::to_utf8(std::wstring_view(value));
        }
        value.resize(length);
    }
}

Environment with_variable(Environment env, std::string_view name, std::string_view value) {
    const std::wstring wide_name = win32::to_wide(name);
    bool replaced = false;
    for (auto entry = env.begin(); entry != env.end();) {
        if (!win32::same_variable_name(win32::to_wide(entry->first), wide_name)) {
            ++entry;
            continue;
        }
        if (replaced) {
            // Other spellings of the same name would leave it to the child's lookup which of the
            // values wins; only the one just set may remain.
            entry = env.erase(entry);
            continue;
        }
        entry->second.assign(value);
        replaced = true;
        ++entry;
    }
    if (!replaced) env.emplace_back(std::string(name), std::string(value));
    return env;
}

}  // namespace veyra::platform
