#include "support/launcher_fixture.hpp"

namespace veyra::testing {

Launcher& LauncherTest::make_launcher() {
    LauncherServices services;
    services.open_browser = [this](const std::string& address) { opened.push_back(address); };
    services.track = [this](const std::string& rede, const std::string& canal) { metrics.emplace_back(rede, canal); };
    launcher = std::make_unique<Launcher>(window, std::move(services));
    return *launcher;
}

}  // namespace veyra::testing
