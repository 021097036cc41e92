#include "support/xvfb.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace veyra::testing {

namespace {

constexpr int display_fd_in_child = 3;
constexpr int start_limit_ms = 30'000;

void stop(int pid) {
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
}

}  // namespace

std::optional<std::filesystem::path> Xvfb::program() {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path == nullptr ? "/usr/bin:/bin" : path;
    while (!dirs.empty()) {
        std::size_t colon = dirs.find(':');
        std::filesystem::path candidate = std::filesystem::path(dirs.substr(0, colon)) / "Xvfb";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    }
    return std::nullopt;
}

Xvfb::Xvfb() {
    auto binary = program();
    if (!binary) throw std::runtime_error("Xvfb is not installed");

    // -displayfd makes the server take the first free display number and write it to us once it
    // listens, which is also the sign that it is ready.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::string fd_text = std::to_string(display_fd_in_child);
    std::string binary_text = binary->string();
    char* argv[] = {binary_text.data(), const_cast<char*>("-displayfd"), fd_text.data(),
                    const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), const_cast<char*>("-screen"),
                    const_cast<char*>("0"), const_cast<char*>("640x480x24"), nullptr};
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // A test that dies without running destructors (Xlib exits on unhandled errors) must not
        // leave its server behind, so the server is told to end with us.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        if (fds[1] == display_fd_in_child) {
            fcntl(display_fd_in_child, F_SETFD, 0);
        } else {
            dup2(fds[1], display_fd_in_child);
        }
        execv(binary_text.c_str(), argv);
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start Xvfb");
    }
    pid_ = pid;

    std::string number;
    for (;;) {
        pollfd ready{fds[0], POLLIN, 0};
        int polled = poll(&ready, 1, start_limit_ms);
        if (polled < 0 && errno == EINTR) continue;
        char c = 0;
        if (polled <= 0 || read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        stop(pid_);
        throw std::runtime_error("Xvfb did not report a display");
    }
    display_ = ":" + number;
}

Xvfb::~Xvfb() {
    if (pid_ > 0) stop(pid_);
}

}  // namespace veyra::testing
