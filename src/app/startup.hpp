// The process-wide start-up steps that come before the window exists, and the entry point.
//
// Threads: everything here runs on the main thread before the window exists, except
// release_mutex, which the self-update calls from the update worker.
#pragma once

#include <string_view>

namespace veyra {

inline constexpr std::string_view WINDOW_TITLE = "Veyra 2";
inline constexpr std::string_view MUTEX_NAME = "Veyra2LauncherSingleton";
inline constexpr std::string_view APP_IDENTITY = "Veyra2.Launcher";

// Registers assets/martel.ttf as a private font when it exists; failures are ignored.
void load_martel();

// True when this process is the only launcher and start-up goes on. False when another launcher
// runs: its window, if it has one yet, was restored and brought to the front, and the caller ends.
// A check that cannot be made counts as being the only instance.
bool single_instance_or_focus(std::string_view mutex_name = MUTEX_NAME, std::string_view title = WINDOW_TITLE);

// Gives up the single-instance name so that a launcher started next is the first instance again.
void release_mutex();

// The launcher program: the start-up steps, the window, the event loop. Returns the exit code.
int run_launcher();

}  // namespace veyra
