/*
 * Builds the User-Agent text: a pure formatter works from the values it is given, and a cached
 * accessor feeds it this process's own.
 */
#include "net/version.hpp"

#include <algorithm>

#include "net/site_url.hpp"
#include "platform/platform.hpp"

namespace veyra::net {

std::string user_agent_for(RunKind kind, std::string_view executable_name, std::string_view site_url) {
    std::string program = "dev";
    if (kind == RunKind::Packaged) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the
        // comparison without the cast.
        const bool ascii = std::all_of(executable_name.begin(), executable_name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        program = ascii ? std::string(executable_name) : "exe";
    }
    std::string agent = "Veyra2-Launcher/";
    agent += LAUNCHER_VERSION;
    agent += " (";
    agent += program;
    agent += "; +";
    agent += site_url;
    agent += ")";
    return agent;
}

const std::string& USER_AGENT() {
    static const std::string agent = [] {
        std::string name;
        if (run_kind() == RunKind::Packaged) {
            // UTF-8 on every platform, so a character outside ASCII arrives as bytes of 0x80 or
            // more, which user_agent_for looks for.
            const std::u8string utf8 = platform::executable_path().filename().u8string();
            name.assign(utf8.begin(), utf8.end());
        }
        return user_agent_for(run_kind(), name, SITE_URL);
    }();
    return agent;
}

}  // namespace veyra::net
