// Which version counters each change of the state bumps.
#include "shell/launcher.hpp"

namespace veyra {

void Launcher::_bump_versions(const Message& message) {
    // Every kind named, none by default: a new kind must say which strips it can change.
    std::visit(Overloaded{
                   [this](const StatusText&) { ++_versions.status; },
                   [this](const Progress&) { ++_versions.status; },
                   [this](const DownloadStats&) { ++_versions.status; },
                   [this](const VerifyStats&) { ++_versions.status; },
                   [this](const UpdateReady&) { ++_versions.status; },
                   [this](const OnlineFeed&) { ++_versions.online; },
                   [](const NewsFeed&) {},
                   [](const DestaquesFeed&) {},
                   [](const StreamsFeed&) {},
                   [](const YoutubeFeed&) {},
                   [](const ThumbResult&) {},
                   [](const ArticleBody&) {},
               },
               message);
}

void Launcher::_state_changed() {
    ++_versions.language;
    ++_versions.status;
    ++_versions.online;
    ++_versions.overlays;
    ++_versions.art;
}

}  // namespace veyra
