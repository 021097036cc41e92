// The production wiring: the settings and services that connect the launcher's parts to the real
// network, disk, processes and one another. Everything below takes these as values, so that tests
// replace any part and no layer needs to know the layers above it.
//
// Threads: any; each call builds a fresh value.
#pragma once

#include <filesystem>

#include "selfupdate/self_update.hpp"
#include "shell/launcher.hpp"
#include "update/worker.hpp"

namespace veyra::app {

// The self-update against the site's launcher release, giving up the single-instance name before
// the swapper starts.
selfupdate::SelfUpdateSettings self_update_settings();

// The update of the game folder `root`: the self-update and housekeeping first, then the news,
// then the client files.
update::UpdateSettings update_settings(std::filesystem::path root);

// The window's workers and outside actions.
LauncherServices launcher_services();

}  // namespace veyra::app
