// Clean-up of what the launcher's earlier release, published as "Drovane", left behind: a desktop
// shortcut under the old name, and the old executables in the game folder. Both steps are silent
// when there is nothing to do, never throw, and log only what they changed or an unexpected
// failure.
//
// Threads: the update worker, after the self-update has decided not to replace the launcher and
// before the client update begins.
#pragma once

#include <array>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "base/log_function.hpp"
#include "platform/paths.hpp"

namespace veyra::selfupdate {

// The legacy executable names, in the order they are removed.
inline constexpr std::array<std::string_view, 2> EXES_HERANCA_DROVANE = {"Drovane Client.exe", "Drovane.exe"};
inline constexpr std::string_view OLD_SHORTCUT = "Drovane.lnk";
inline constexpr std::string_view NEW_SHORTCUT = "Veyra 2.lnk";
// Enough of a shortcut file to hold its target and strings.
inline constexpr std::size_t SHORTCUT_READ_LIMIT = 262144;

// What the two steps depend on, given by the caller so that tests can stand in for the launcher.
struct HousekeepingContext {
    RunKind run_kind = RunKind::Development;
    std::function<std::optional<std::filesystem::path>()> desktop;
    // The desktop all users share, where installers for all of them put their shortcuts; empty or
    // none where there is no such folder.
    std::function<std::optional<std::filesystem::path>()> public_desktop;
    // Renames a shortcut; throws std::filesystem::filesystem_error.
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
    std::function<std::filesystem::path()> running_executable;
    LogFunction log;
};

// The launcher's own: run_kind(), _pasta_desktop(), platform::public_desktop_dir(),
// std::filesystem::rename, platform::executable_path(), net::log_erro.
HousekeepingContext launcher_housekeeping_context();

// The user's desktop folder; none when it cannot be found.
std::optional<std::filesystem::path> _pasta_desktop();

// Renames the launcher's own "Drovane.lnk" on the user's desktop, then on the public desktop, to
// "Veyra 2.lnk"; a shortcut to another program, or a desktop that already holds "Veyra 2.lnk", is
// left alone. A user who may not change the public desktop (most may not) leaves it as it is,
// without a log line.
void migrar_atalho_desktop(const HousekeepingContext& context);
void migrar_atalho_desktop();

// Deletes the legacy executables from the game folder `root` (one holding "Veyra 2 Client.exe"),
// but never the executable the launcher runs from.
void faxina_heranca_drovane(const std::filesystem::path& root, const HousekeepingContext& context);
void faxina_heranca_drovane(const std::filesystem::path& root);

// migrar_atalho_desktop(), then faxina_heranca_drovane(client_root).
void housekeeping(const std::filesystem::path& client_root);

}  // namespace veyra::selfupdate
