#include <sys/utsname.h>

#include "platform/platform.hpp"

namespace veyra::platform {

std::string os_description() {
    struct utsname names {};
    if (uname(&names) != 0) return "POSIX";
    return std::string(names.sysname) + " " + names.release + " " + names.version;
}

std::optional<std::string> internet_settings_proxy(std::string_view /*scheme*/) {
    return std::nullopt;
}

// OpenSSL finds the distribution's bundle by itself.
bool trust_store_is_native() {
    return false;
}

// OpenSSL reads the system's bundle by itself.
std::vector<std::string> system_root_certificates() {
    return {};
}
// The configuration is the distribution's, under /etc.
bool tls_library_configuration_is_trusted() {
    return true;
}

}  // namespace veyra::platform
