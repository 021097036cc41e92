// Private to the Win32 bodies: entry points that only newer systems have are looked up at run time,
// so that one executable still starts on the older systems that lack them.
#pragma once

#include <windows.h>

namespace veyra::platform::win32 {

// The library is loaded for good and never freed: what is called through it changes state the
// process keeps, and unloading it afterwards would gain nothing.
template <typename Function>
Function system_function(const wchar_t* library, const char* name) {
    HMODULE module = LoadLibraryW(library);
    if (module == nullptr) return nullptr;
    // Through void(*)() because GetProcAddress hands back one generic function type that the
    // caller must reinterpret; this is the cast the compiler accepts as deliberate.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace veyra::platform::win32
