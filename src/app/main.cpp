#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include "platform/runtime_entry.hpp"
#else
#include "shell/startup.hpp"
#endif

int main() {
#ifdef _WIN32
    const int code = veyra::platform::run_runtime_library();
#else
    const int code = veyra::run_launcher();
#endif
    // Workers may still be running: end at once rather than run static destructors under them.
    std::fflush(nullptr);
    std::_Exit(code);
}
