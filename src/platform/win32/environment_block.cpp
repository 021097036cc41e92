#include "platform/win32/environment_block.hpp"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include <windows.h>

#include "platform/win32/wide.hpp"

namespace veyra::platform::win32 {

namespace {

// Ordinal rather than locale-aware: the system's own lookup ignores the user's language, and a
// Turkish dotted/dotless I must not make two names equal here that the child sees as different.
int compare_names(std::wstring_view a, std::wstring_view b) {
    if (a.size() > static_cast<std::size_t>(INT_MAX) || b.size() > static_cast<std::size_t>(INT_MAX))
        return a.compare(b) < 0 ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE);
}

}  // namespace

bool same_variable_name(std::wstring_view a, std::wstring_view b) {
    return compare_names(a, b) == CSTR_EQUAL;
}

std::wstring environment_block(const Environment& environment) {
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    entries.reserve(environment.size());
    for (const auto& [name, value] : environment) {
        // A NUL inside would end the block early and silently drop every later variable, and an
        // entry without a name cannot be looked up by the child at all.
        if (name.empty() || name.find('\0') != std::string::npos ||
            value.find('\0') != std::string::npos)
            continue;
        entries.emplace_back(to_wide(name), to_wide(value));
    }
    // Stable, so that of two spellings of one name the caller's first stays first, which is the
    // one the child's lookup finds.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return compare_names(a.first, b.first) == CSTR_LESS_THAN;
    });

    std::wstring block;
    for (const auto& [name, value] : entries) {
        block += name;
        block += L'=';
        block += value;
        block += L'\0';
    }
    // An empty environment still needs its terminator, and that takes two NULs.
    if (entries.empty()) block += L'\0';
    block += L'\0';
    return block;
}

}  // namespace veyra::platform::win32
