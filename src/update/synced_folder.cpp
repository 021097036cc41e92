/*
 * Collects the folders that the environment names as synchronised and tests whether a path lies in
 * one, comparing path text piece by piece without looking at the disk.
 */
#include "update/synced_folder.hpp"

#include <optional>
#include <string>

namespace veyra::update {

std::vector<std::filesystem::path> synced_folders_from_environment() {
    std::vector<std::filesystem::path> folders;
    for (const std::string_view name : SYNC_FOLDER_VARIABLES) {
        const std::optional<std::string> value = platform::environment_variable(name);
        if (!value || value->empty()) continue;
        std::filesystem::path folder = platform::path_from_utf8(*value);
        // A relative value is dropped because inside_folder answers false for one anyway.
        if (folder.is_absolute()) folders.push_back(std::move(folder));
    }
    return folders;
}

bool inside_folder(const std::filesystem::path& folder, const std::filesystem::path& synced, platform::NameRule rule) {
    if (!folder.is_absolute() || !synced.is_absolute()) return false;
    const std::filesystem::path inner = folder.lexically_normal();
    const std::filesystem::path outer = synced.lexically_normal();
    auto piece = inner.begin();
    for (const std::filesystem::path& wanted : outer) {
        // A trailing separator leaves an empty last piece, which every folder below matches.
        if (wanted.empty()) break;
        // `folder` ran out first, so it is a parent of `synced`, not inside it. Comparing whole
        // pieces also keeps "/data/Sync2" from counting as inside "/data/Sync".
        if (piece == inner.end()) return false;
        if (platform::name_key(platform::path_to_utf8(*piece), rule) != platform::name_key(platform::path_to_utf8(wanted), rule))
            return false;
        ++piece;
    }
    return true;
}

}  // namespace veyra::update
