// The launcher's own update: asks which launcher version is current, downloads and checks the new
// package, unpacks it, writes and starts the swapper script, and tells the update worker to end the
// process so that the script can swap the runtime folder and the executable.
//
// Threads: the update worker, first of all its work, while the interface thread draws. Touches no
// screen state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/log_function.hpp"
#include "net/http.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "selfupdate/package.hpp"
#include "selfupdate/unpack.hpp"
#include "trust/envelope.hpp"

namespace veyra::selfupdate {

inline constexpr std::int64_t MAX_UPDATE_ATTEMPTS = 3;
inline constexpr std::string_view WORK_FOLDER = "_launcher_update";
inline constexpr std::string_view PACKAGE_FILE = "launcher.zip";
inline constexpr std::string_view UNPACKED_FOLDER = "new";

struct SelfUpdateSettings {
    RunKind run_kind = RunKind::Development;
    std::filesystem::path executable;  // the running executable, absolute
    std::string launcher_info_url;     // LAUNCHER_INFO_URL
    std::string current_version;       // LAUNCHER_VERSION
    net::RequestOptions options;       // the launcher information and the package
    std::size_t max_package_bytes = MAX_PACKAGE_BYTES;
    UnpackLimits unpack_limits;
    trust::EnvelopeSource envelope;
    platform::ScriptKind script_kind = platform::ScriptKind::Posix;
    LogFunction log;
    std::function<void()> release_mutex;
    std::function<platform::SpawnResult(const platform::SpawnRequest&)> spawn;
};

// True when the swapper has been started and the process must end at once; false when the
// launcher stays as it is. May throw on failures nobody expects of a server or a disk (launcher
// information that is JSON but not an object, a file that cannot be hashed); the caller ignores them.
bool self_update(const SelfUpdateSettings& settings);

}  // namespace veyra::selfupdate
