// A private virtual X server for one test, on a display number it picks itself, stopped when the
// object goes away.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace veyra::testing {

class Xvfb {
public:
    // Where the Xvfb program is on PATH; nullopt when it is not installed.
    static std::optional<std::filesystem::path> program();

    // Starts the server and waits until it accepts connections; throws std::runtime_error when it
    // cannot be started.
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // The value for DISPLAY, such as ":3".
    [[nodiscard]] const std::string& display() const { return display_; }

private:
    int pid_ = -1;
    std::string display_;
};

}  // namespace veyra::testing
