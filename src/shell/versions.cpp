// Every version counter bumped at once, for state changed from outside the drain and the actions.
#include "shell/launcher.hpp"

namespace veyra {

void Launcher::_state_changed() {
    ++_versions.language;
    ++_versions.status;
    ++_versions.online;
    ++_versions.overlays;
    ++_versions.art;
}

}  // namespace veyra
