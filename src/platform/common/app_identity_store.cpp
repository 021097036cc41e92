/*
 * Keeps one process-wide string behind a lock; setting replaces it, and reading gives an empty
 * string until then.
 */
#include "platform/common/app_identity_store.hpp"

#include <string>

#include "base/guarded.hpp"
#include "platform/platform.hpp"

namespace veyra::platform {

namespace {

Guarded<std::string>& stored_identity() {
    static Guarded<std::string> identity;
    return identity;
}

}  // namespace

void detail::remember_app_identity(std::string_view identity) {
    stored_identity().with_locked([&](std::string& text) { text.assign(identity); });
}

std::string app_identity() {
    // Returns by value, so the copy is made inside with_locked and no reference escapes.
    return stored_identity().with_locked([](const std::string& text) { return text; });
}

}  // namespace veyra::platform
