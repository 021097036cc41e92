/*
 * Compacts the file list in place so that the first entry for each name_key survives, in the
 * original order, and reports the others through the callback.
 */
#include "update/aliases.hpp"

#include <unordered_map>

namespace veyra::update {

void drop_aliases(FileList& files, platform::NameRule rule,
                  const std::function<void(const std::string& alias, const std::string& kept)>& dropped) {
    std::unordered_map<std::string, std::size_t> first_of;
    first_of.reserve(files.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The stored slot is where this entry lands after compaction, so the callback can name it.
        const auto [found, inserted] = first_of.try_emplace(platform::name_key(files[i].first, rule), kept);
        if (!inserted) {
            if (dropped) dropped(files[i].first, files[found->second].first);
            continue;
        }
        if (kept != i) files[kept] = std::move(files[i]);
        ++kept;
    }
    files.resize(kept);
}

}  // namespace veyra::update
