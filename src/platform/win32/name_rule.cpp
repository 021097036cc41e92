/*
 * Tells shared code that file names here follow Windows rules.
 */
#include "platform/platform.hpp"

namespace veyra::platform {

NameRule local_name_rule() { return NameRule::Windows; }

}  // namespace veyra::platform
