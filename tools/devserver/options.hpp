// The dev server's command line. Runs on the main thread, before anything else starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace veyra::devserver {

struct Options {
    std::filesystem::path site;
    // 0 asks the system for any free port.
    int port = 0;
    // Receives the port once the server listens, for scripts that asked for any free port.
    std::optional<std::filesystem::path> port_file;
    // Where the local CA is kept between runs.
    std::filesystem::path state;
    // Bytes per second for each response body; nullopt sends as fast as the connection takes.
    std::optional<std::uint64_t> rate;
    // Receives a line per response: its status, the body bytes sent and the request line.
    std::optional<std::filesystem::path> sent_log;
};

// A command line that cannot be used; its text says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* USAGE =
    "usage: veyra2-devserver --site <folder> [--port N (0 = any free port)] [--port-file F]\n"
    "                        [--state <folder>] [--rate BYTES_PER_SECOND] [--sent-log F]\n";

// `args` excludes the program name. `state_default` is used when --state is absent.
Options parse_options(const std::vector<std::string>& args, const std::filesystem::path& state_default);

// $XDG_STATE_HOME/veyra2-devserver, else ~/.local/state/veyra2-devserver; nullopt when neither
// variable is set.
std::optional<std::filesystem::path> default_state_folder();

}  // namespace veyra::devserver
