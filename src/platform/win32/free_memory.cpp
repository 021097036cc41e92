#include "platform/platform.hpp"

namespace veyra::platform {

// The Windows heap hands freed blocks of this size back to the system by itself.
void return_free_memory() {}

}  // namespace veyra::platform
