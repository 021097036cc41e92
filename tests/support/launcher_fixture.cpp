#include "support/launcher_fixture.hpp"

#include <chrono>
#include <thread>

namespace veyra::testing {

Launcher& LauncherTest::make_launcher() {
    LauncherServices services;
    services.open_browser = [this](const std::string& address) { opened.push_back(address); };
    services.track = [this](const std::string& rede, const std::string& canal) { metrics.emplace_back(rede, canal); };
    launcher = std::make_unique<Launcher>(window, std::move(services));
    return *launcher;
}

void LauncherTest::settle_article() {
    window.advance(0);  // the turn after the frame that opened the article asks for the layout
    // Bounded, so that a layout that never comes fails the test's own checks instead of hanging.
    for (int waited = 0; waited < 60'000 && launcher->_article_asked && !launcher->_article_body_posted(); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    window.advance(ARTICLE_POLL_MS);
}

}  // namespace veyra::testing
