/*
 * Reports whether standard error is a terminal, by asking isatty.
 */
#include <unistd.h>

#include "platform/platform.hpp"

namespace veyra::platform {

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace veyra::platform
