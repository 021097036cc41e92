#include "support/environment_scope.hpp"

#include <cstdlib>

namespace veyra::testing {

EnvironmentScope::~EnvironmentScope() {
    // Newest first, so a variable changed twice ends with the value it had before the first change.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
}

void EnvironmentScope::remember(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
}

void EnvironmentScope::set(const std::string& name, const std::string& value) {
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void EnvironmentScope::unset(const std::string& name) {
    remember(name);
    unsetenv(name.c_str());
}

}  // namespace veyra::testing
