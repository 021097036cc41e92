// Starting the game client.
#include <system_error>

#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "shell/launcher.hpp"

namespace veyra {

void Launcher::_play() {
    // `launched` stays set once the client has started, so a second click cannot start another.
    if (launched || !ready) return;
    const std::filesystem::path client =
        root / std::filesystem::path(std::u8string(CLIENT_EXE.begin(), CLIENT_EXE.end()));
    // With an error code the check does not throw; a path that cannot be examined is reported as
    // not found.
    std::error_code ec;
    if (!std::filesystem::exists(client, ec)) {
        st.status = std::string(CLIENT_EXE) + " nao encontrado.";
        ++_versions.status;
        render();
        return;
    }
    launched = true;
    platform::SpawnRequest request;
    request.program = client;
    request.working_dir = root;
    request.environment = platform::with_variable(platform::current_environment(), "VEYRA2_LAUNCHER", "1");
    const platform::SpawnResult result = platform::spawn_detached(request);
    if (!result.started) {
        // Cleared again so that the player can retry after a failed start.
        launched = false;
        st.status = "Nao foi possivel abrir o jogo.";
        ++_versions.status;
        render();
        return;
    }
    // Reached only when the client has started; both failures above leave the window open to show
    // their status.
    tk.destroy();
}

}  // namespace veyra
