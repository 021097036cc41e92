#include <exception>

#include <windows.h>

#include "platform/platform.hpp"
#include "platform/win32/command_line.hpp"
#include "platform/win32/environment_block.hpp"
#include "platform/win32/wide.hpp"

namespace veyra::platform {

namespace {

SpawnResult spawn(const SpawnRequest& request) {
    std::vector<std::wstring> arguments;
    arguments.reserve(request.arguments.size());
    for (const std::string& argument : request.arguments) arguments.push_back(win32::to_wide(argument));
    // CreateProcessW may write into the command line, so it needs its own modifiable copy.
    std::wstring line = win32::command_line(request.program.native(), arguments);
    std::wstring environment = win32::environment_block(request.environment);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // A new process group keeps Ctrl+C and Ctrl+Break in our console from reaching the child.
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP;
    if (request.console == ConsoleWindow::Hidden) {
        // CREATE_NO_WINDOW gives a console program a console without a window. DETACHED_PROCESS
        // would give it no console at all, and the two together are refused by the system.
        flags |= CREATE_NO_WINDOW;
        // A windowed program ignores the console flag; this asks its first window to stay hidden.
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }

    // lpApplicationName names the program exactly, so the system never searches for it or guesses
    // where the name ends in an unquoted path with spaces. Handles are not inherited: the child
    // must not keep our single-instance mutex or any of our files open.
    PROCESS_INFORMATION process{};
    const wchar_t* directory =
        request.working_dir.empty() ? nullptr : request.working_dir.c_str();
    if (!CreateProcessW(request.program.c_str(), line.data(), nullptr, nullptr, FALSE, flags,
                        environment.data(), directory, &startup, &process)) {
        return {false, win32::system_message(GetLastError())};
    }
    // Detached means nothing is kept: the child runs on whether or not these are open.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {true, {}};
}

}  // namespace

SpawnResult spawn_detached(const SpawnRequest& request) {
    // Building the command line and environment allocates; running out of memory is one more way
    // for the start to fail, reported like the others rather than thrown at the caller.
    try {
        return spawn(request);
    } catch (const std::exception& error) {
        return {false, error.what()};
    }
}

}  // namespace veyra::platform
