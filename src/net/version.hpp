// The launcher's version and the User-Agent every request carries.
//
// Threads: any. USER_AGENT() is computed on first use, before the workers start.
#pragma once

#include <string>
#include <string_view>

#include "base/version.hpp"
#include "platform/paths.hpp"

namespace veyra::net {

// "Veyra2-Launcher/<version> (<program>; +<site>)". The program is the packaged executable's file
// name, "dev" in a development run, "exe" when the name holds a character outside ASCII.
std::string user_agent_for(RunKind kind, std::string_view executable_name, std::string_view site_url);

const std::string& USER_AGENT();

}  // namespace veyra::net
