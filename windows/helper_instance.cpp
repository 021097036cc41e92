// A second launcher start in miniature: takes the single-instance name and, when another process
// holds it, brings that process's window to the front. Its exit code tells the test what it saw:
// ten times the mutex outcome plus the focus outcome (9 when no focus was attempted).
#include "platform/platform.hpp"

int main() {
    using namespace veyra::platform;
    const NamedMutexResult mutex = create_named_mutex("Veyra2LauncherSingleton");
    int focus = 9;
    if (mutex.outcome == MutexOutcome::AlreadyExists || mutex.outcome == MutexOutcome::Denied)
        focus = static_cast<int>(focus_app_window("Veyra2.Launcher", "Veyra 2"));
    if (mutex.handle) close_named_mutex(*mutex.handle);
    return static_cast<int>(mutex.outcome) * 10 + focus;
}
