#include "update/launcher_files.hpp"

#include <algorithm>
#include <string>

#include "net/error_log.hpp"
#include "platform/platform.hpp"
#include "trust/kept_serie.hpp"
#include "update/verify_cache.hpp"

namespace veyra::update {

// The language and the marker are written by layers above this one; a test holds these two names
// to theirs.
const std::array<std::string_view, 5> LAUNCHER_STATE_FILES = {
    trust::SERIE_FILE_NAME, CACHE_NAME, net::LOG_NAME, "launcher_lang.txt", "_update_pending.json",
};

bool names_launcher_file(std::string_view rel) {
    // Folded as Windows folds names ("X.PART", "launcher_lang.txt."), whatever the system: on a
    // case-insensitive mount those are the launcher's files too, and elsewhere refusing them costs
    // nothing.
    const std::string key = platform::name_key(rel, platform::NameRule::Windows);
    const std::size_t slash = key.rfind('/');
    const std::string_view name = slash == std::string::npos ? std::string_view(key) : std::string_view(key).substr(slash + 1);
    if (name.ends_with(platform::name_key(PART_SUFFIX, platform::NameRule::Windows))) return true;
    return slash == std::string::npos && std::any_of(LAUNCHER_STATE_FILES.begin(), LAUNCHER_STATE_FILES.end(), [name](std::string_view own) {
               return name == platform::name_key(own, platform::NameRule::Windows);
           });
}

}  // namespace veyra::update
