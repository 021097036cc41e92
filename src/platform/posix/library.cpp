#include <dlfcn.h>

#include "platform/platform.hpp"

namespace veyra::platform {

void* load_library(const std::string& file_name) {
    // Local: its symbols serve whoever asks through library_function, and never stand in for
    // another library's of the same name.
    return dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* library_function(void* library, const char* name) {
    return library == nullptr ? nullptr : dlsym(library, name);
}

}  // namespace veyra::platform
