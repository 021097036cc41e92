#include "support/environment_scope.hpp"

#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#endif

namespace veyra::testing {

namespace {

// Windows keeps two copies: the C runtime's (getenv) and the system's (what the platform layer
// reads, and the only one that can hold an empty value). Both change.
void set_variable(const std::string& name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
    SetEnvironmentVariableA(name.c_str(), value.c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

void unset_variable(const std::string& name) {
#ifdef _WIN32
    _putenv_s(name.c_str(), "");
    SetEnvironmentVariableA(name.c_str(), nullptr);
#else
    unsetenv(name.c_str());
#endif
}

}  // namespace

EnvironmentScope::~EnvironmentScope() {
    // Newest first, so a variable changed twice ends with the value it had before the first change.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            set_variable(it->first, *it->second);
        } else {
            unset_variable(it->first);
        }
    }
}

void EnvironmentScope::remember(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
}

void EnvironmentScope::set(const std::string& name, const std::string& value) {
    remember(name);
    set_variable(name, value);
}

void EnvironmentScope::unset(const std::string& name) {
    remember(name);
    unset_variable(name);
}

}  // namespace veyra::testing
