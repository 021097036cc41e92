/*
 * Turns the argument list into Options, read strictly as pairs of a flag and its value. Numbers go
 * through parse_number, and whatever cannot be used ends in a UsageError. Checks that depend on
 * the whole line, a given site and a non-empty state folder, wait until the loop is done.
 */
#include "options.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>

namespace veyra::devserver {

namespace {

constexpr int max_port = 65535;

// The whole text must be digits: "80x" stops early at the x, "-1" does not parse, and for a port
// 70000 exceeds the maximum of 65535.
std::uint64_t parse_number(const std::string& flag, const std::string& text, std::uint64_t max) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value > max) {
        throw UsageError(flag + " wants a whole number up to " + std::to_string(max) + ", not \"" + text + "\"");
    }
    return value;
}

}  // namespace

Options parse_options(const std::vector<std::string>& args, const std::filesystem::path& state_default) {
    Options options;
    options.state = state_default;
    bool have_site = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (i + 1 >= args.size()) throw UsageError("unknown option or missing value: " + flag);
        // The next argument is taken as the value even if it looks like a flag, so "--site --port"
        // names a folder "--port". A repeated flag overwrites the earlier value.
        const std::string& value = args[++i];
        if (flag == "--site") {
            options.site = value;
            have_site = true;
        } else if (flag == "--port") {
            options.port = static_cast<int>(parse_number(flag, value, max_port));
        } else if (flag == "--port-file") {
            options.port_file = std::filesystem::path(value);
        } else if (flag == "--state") {
            options.state = value;
        } else if (flag == "--rate") {
            const std::uint64_t rate = parse_number(flag, value, std::numeric_limits<std::uint64_t>::max());
            if (rate == 0) throw UsageError("--rate must be at least 1 byte per second");
            options.rate = rate;
        } else if (flag == "--sent-log") {
            options.sent_log = std::filesystem::path(value);
        } else {
            throw UsageError("unknown option: " + flag);
        }
    }
    if (!have_site) throw UsageError("--site is required");
    // The default may be an empty path, which is an error only if --state did not replace it.
    if (options.state.empty()) throw UsageError("no state folder: give --state, or set XDG_STATE_HOME or HOME");
    return options;
}

std::optional<std::filesystem::path> default_state_folder() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    // A variable that is set but empty counts as unset, so the search moves on to HOME.
    if (xdg != nullptr && *xdg != '\0') return std::filesystem::path(xdg) / "veyra2-devserver";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return std::filesystem::path(home) / ".local" / "state" / "veyra2-devserver";
    return std::nullopt;
}

}  // namespace veyra::devserver
