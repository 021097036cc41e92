/*
 * Runs a command through popen and gathers its output and exit code.
 */
#include "support/command.hpp"

#include <sys/wait.h>

#include <cstdio>

namespace veyra::testing {

CommandOutcome run_command(const std::string& command) {
    CommandOutcome outcome;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.out.append(buffer, n);
    // Output is read to its end first, so the command cannot block on a full pipe while pclose
    // waits for it.
    const int status = ::pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

std::string shell_quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace veyra::testing
