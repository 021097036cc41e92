#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include "platform/runtime_entry.hpp"
#else
#include "app/startup.hpp"
#endif

int main() {
    // Workers may still be running: end at once rather than run static destructors under them.
#ifdef _WIN32
    veyra::platform::end_process_now(veyra::platform::run_runtime_library());
#else
    const int code = veyra::run_launcher();
    std::fflush(nullptr);
    std::_Exit(code);
#endif
}
