// Running a command line through the shell, for tests that drive the project's own tools the way
// their users do.
#pragma once

#include <filesystem>
#include <string>

namespace veyra::testing {

struct CommandOutcome {
    int status = -1;  // the exit code; -1 when it could not start or did not exit normally
    std::string out;  // standard output and standard error together
};

CommandOutcome run_command(const std::string& command);

// The path between single quotes, for a command line (test paths hold no single quote).
std::string shell_quoted(const std::filesystem::path& path);

}  // namespace veyra::testing
