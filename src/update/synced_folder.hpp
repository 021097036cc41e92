// Folders a sync client keeps in step with the cloud (OneDrive, whose folders the system names in
// the environment). A client folder inside one is uploaded file by file as the update writes it:
// the sync client holds each new file open while it reads it, which can fail a rename and slows
// every pass, and a folder full of "files on demand" is fetched back before it can be checked.
//
// Threads: any; pure but for the environment read once by synced_folders_from_environment.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace veyra::update {

// The variables the sync client sets for its folders: the one in use, the personal one and the
// one of a work or school account.
inline constexpr std::array<std::string_view, 3> SYNC_FOLDER_VARIABLES{"OneDrive", "OneDriveConsumer",
                                                                       "OneDriveCommercial"};

// The status that ends an update whose client folder is inside a synchronised folder, in place of
// the usual one.
inline constexpr std::string_view SYNCED_FOLDER_STATUS =
    "Cliente pronto. Pasta do jogo no OneDrive: a sincronizacao pode travar arquivos.";

// The absolute folders those variables name; unset and empty ones are left out.
std::vector<std::filesystem::path> synced_folders_from_environment();

// Whether `folder` is `synced` or lies inside it, each piece compared under `rule` (Windows folds
// case). Both must be absolute; "." and ".." are resolved by their text.
bool inside_folder(const std::filesystem::path& folder, const std::filesystem::path& synced, platform::NameRule rule);

}  // namespace veyra::update
