#include <windows.h>

#include <cstring>

#include "platform/platform.hpp"
#include "platform/win32/wide.hpp"

namespace veyra::platform {

void* load_library(const std::string& file_name) {
    return LoadLibraryW(win32::to_wide(file_name).c_str());
}

void* library_function(void* library, const char* name) {
    if (library == nullptr) return nullptr;
    FARPROC function = GetProcAddress(static_cast<HMODULE>(library), name);
    // A function's address carried in an object pointer, which both sides of the call agree on.
    void* address = nullptr;
    static_assert(sizeof address == sizeof function);
    std::memcpy(&address, &function, sizeof address);
    return address;
}

}  // namespace veyra::platform
