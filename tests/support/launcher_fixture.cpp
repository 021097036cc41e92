#include "support/launcher_fixture.hpp"

#include <cstdlib>

namespace veyra::testing {

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (previous_) {
        setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

Launcher& LauncherTest::make_launcher() {
    LauncherServices services;
    services.open_browser = [this](const std::string& address) { opened.push_back(address); };
    services.track = [this](const std::string& rede, const std::string& canal) { metrics.emplace_back(rede, canal); };
    launcher = std::make_unique<Launcher>(window, std::move(services));
    return *launcher;
}

}  // namespace veyra::testing
