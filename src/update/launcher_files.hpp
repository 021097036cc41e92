// The files a launcher keeps for itself in the client folder: its kept serie, its verification
// cache, its log, its language, its self-update's marker, and the ".part" of every download under
// way. None of them is ever a client file: a manifest that named one would have the launcher's
// own state written over by a download (a kept serie lowered, a resume prefix planted), and a
// release published from a folder a launcher ran in would carry the publisher's state to every
// player.
//
// Threads: any.
#pragma once

#include <array>
#include <string_view>

namespace veyra::update {

// Names of the files at the top of the client folder that belong to the launcher.
extern const std::array<std::string_view, 5> LAUNCHER_STATE_FILES;

// The ending of a download's temporary file.
inline constexpr std::string_view PART_SUFFIX = ".part";

// Whether the manifest path `rel` ("/"-separated, leading "/" ignored) names one of the launcher's
// own files: one of LAUNCHER_STATE_FILES at the top of the folder, or any name that ends in
// ".part". Letters are compared without case, as a Windows folder would.
[[nodiscard]] bool names_launcher_file(std::string_view rel);

}  // namespace veyra::update
