#include <exception>

#include <windows.h>

#include "platform/platform.hpp"
#include "platform/win32/wide.hpp"

namespace veyra::platform {

// A kernel mutex fits the contract as it is: the system removes the name with the last handle,
// including when a holder crashes. Null security attributes keep the handle out of children, so a
// game started from the launcher cannot keep the name alive after the launcher has gone.
NamedMutexResult create_named_mutex(std::string_view name) {
    std::wstring wide;
    try {
        wide = win32::to_wide(name);
    } catch (const std::exception&) {
        return {std::nullopt, MutexOutcome::Failed};
    }
    HANDLE handle = CreateMutexW(nullptr, FALSE, wide.c_str());
    const DWORD error = GetLastError();
    // A mutex made by a launcher run as administrator carries a default security descriptor that
    // lets a normal user's process neither create nor open it: the name exists, so another launcher
    // runs.
    if (handle == nullptr && error == ERROR_ACCESS_DENIED) return {std::nullopt, MutexOutcome::Denied};
    if (handle == nullptr) return {std::nullopt, MutexOutcome::Failed};
    const NamedMutex held{reinterpret_cast<std::intptr_t>(handle)};
    if (error == ERROR_ALREADY_EXISTS) return {held, MutexOutcome::AlreadyExists};
    return {held, MutexOutcome::Created};
}

void close_named_mutex(NamedMutex handle) {
    CloseHandle(reinterpret_cast<HANDLE>(handle.value));
}

}  // namespace veyra::platform
