// How the packaged Windows executable reaches the launcher's code. The executable holds none of it:
// everything lives in the runtime library in "_internal" beside it, which the self-update swaps as a
// whole. The library is loaded by its full path, so a library of the same name in the current
// folder or on PATH is never taken instead, and the executable needs no import of it.
//
// Threads: main thread, once, before anything else.
#pragma once

namespace veyra::platform {

// The runtime library's C entry point: runs the launcher and returns its exit code.
inline constexpr const char* RUNTIME_ENTRY_NAME = "veyra2_run_launcher";

// Loads "<executable folder>/_internal/veyra2.dll" and runs RUNTIME_ENTRY_NAME in it. When the
// library or its entry cannot be found, tells the player in a message box (a GUI program has no
// console) and returns a non-zero code.
int run_runtime_library();

// Ends the process with `code` at once, after flushing the C streams. Ending through the C runtime
// would first run the runtime library's static destructors (its DLL_PROCESS_DETACH), over objects
// whose worker threads the system has just stopped wherever they were, a mutex held among them.
[[noreturn]] void end_process_now(int code);

}  // namespace veyra::platform
