#include "update/launcher_files.hpp"

#include <algorithm>
#include <string>

#include "net/error_log.hpp"
#include "platform/platform.hpp"
#include "trust/kept_serie.hpp"
#include "update/local_path.hpp"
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
    // nothing. Only the last piece is folded: this runs for every file of the manifest.
    using platform::NameRule;
    static const std::string part_key = platform::name_key(PART_SUFFIX, NameRule::Windows);
    static const std::array<std::string, LAUNCHER_STATE_FILES.size()> state_keys = [] {
        std::array<std::string, LAUNCHER_STATE_FILES.size()> keys;
        std::transform(LAUNCHER_STATE_FILES.begin(), LAUNCHER_STATE_FILES.end(), keys.begin(),
                       [](std::string_view own) { return platform::name_key(own, NameRule::Windows); });
        return keys;
    }();
    rel = without_leading_slashes(rel);
    const std::size_t slash = rel.rfind('/');
    const std::string name = platform::name_key(slash == std::string_view::npos ? rel : rel.substr(slash + 1), NameRule::Windows);
    if (name.ends_with(part_key)) return true;
    return slash == std::string_view::npos && std::find(state_keys.begin(), state_keys.end(), name) != state_keys.end();
}

}  // namespace veyra::update
