// A Launcher on a HeadlessWindow whose client root is a fresh temporary folder, with the browser
// and click metrics recorded instead of performed and no workers started.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "shell/launcher.hpp"
#include "support/environment_scope.hpp"
#include "support/temp_dir.hpp"
#include "ui/headless_window.hpp"

namespace veyra::testing {

// One variable set for a scope.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::string& value) { scope_.set(name, value); }

private:
    EnvironmentScope scope_;
};

class LauncherTest : public ::testing::Test {
protected:
    // Builds the launcher; tests that need files in the client root first write them, then call.
    Launcher& make_launcher();
    // Waits until the open article's body has been laid out on its thread, then turns the window's
    // clock far enough for the launcher to take it in.
    void settle_article();

    TempDir client;
    ScopedEnv root_env{"MERIDAX_CLIENT_ROOT", client.path().string()};
    ui::HeadlessWindow window;
    std::vector<std::string> opened;
    std::vector<std::pair<std::string, std::string>> metrics;
    std::unique_ptr<Launcher> launcher;
};

}  // namespace veyra::testing
