// Which version counters each change of the state bumps.
#include "shell/launcher.hpp"

namespace veyra {

void Launcher::_bump_versions(const Message& message) {
    switch (message.kind) {
        case MessageKind::status:
        case MessageKind::progress:
        case MessageKind::dlstat:
        case MessageKind::vfstat:
        case MessageKind::ready:
            ++_versions.status;
            break;
        case MessageKind::online:
            ++_versions.online;
            break;
        case MessageKind::news:
        case MessageKind::destaques:
        case MessageKind::streams:
        case MessageKind::youtube:
        case MessageKind::thumb:
        case MessageKind::article:
            break;
    }
}

void Launcher::_state_changed() {
    ++_versions.language;
    ++_versions.status;
    ++_versions.online;
    ++_versions.overlays;
    ++_versions.art;
}

}  // namespace veyra
