// A Launcher on a HeadlessWindow whose client root is a fresh temporary folder, with the browser
// and click metrics recorded instead of performed and no workers started.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "shell/launcher.hpp"
#include "support/temp_dir.hpp"
#include "ui/headless_window.hpp"

namespace veyra::testing {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

class LauncherTest : public ::testing::Test {
protected:
    // Builds the launcher; tests that need files in the client root first write them, then call.
    Launcher& make_launcher();

    TempDir client;
    ScopedEnv root_env{"MERIDAX_CLIENT_ROOT", client.path().string()};
    ui::HeadlessWindow window;
    std::vector<std::string> opened;
    std::vector<std::pair<std::string, std::string>> metrics;
    std::unique_ptr<Launcher> launcher;
};

}  // namespace veyra::testing
