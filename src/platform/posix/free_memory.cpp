#include "platform/platform.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace veyra::platform {

void return_free_memory() {
#if defined(__GLIBC__)
    // Also the free pages inside the heaps of threads that have ended, which glibc keeps otherwise.
    malloc_trim(0);
#endif
}

}  // namespace veyra::platform
