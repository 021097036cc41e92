#include <cstdio>
#include <cstdlib>

#include "shell/startup.hpp"

int main() {
    const int code = veyra::run_launcher();
    // Workers may still be running: end at once rather than run static destructors under them.
    std::fflush(nullptr);
    std::_Exit(code);
}
