#include "platform/platform.hpp"

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace veyra::platform {

Environment current_environment() {
    Environment env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        std::size_t equals = text.find('=');
        // An entry without '=' has no name/value form and cannot be passed on faithfully.
        if (equals == std::string_view::npos) continue;
        env.emplace_back(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return env;
}

std::optional<std::string> environment_variable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

Environment with_variable(Environment env, std::string_view name, std::string_view value) {
    bool replaced = false;
    for (auto it = env.begin(); it != env.end();) {
        if (it->first != name) {
            ++it;
        } else if (!replaced) {
            it->second.assign(value);
            replaced = true;
            ++it;
        } else {
            // getenv in the child would see the first entry, but other readers may take the last;
            // a single entry leaves no doubt which value wins.
            it = env.erase(it);
        }
    }
    if (!replaced) env.emplace_back(std::string(name), std::string(value));
    return env;
}

namespace {

class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        // A session of its own: the child neither shares our terminal's signals nor dies with us.
        // It starts with default handlers and nothing blocked, whatever we have installed.
        sigset_t all;
        sigset_t none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes_, &all);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setflags(&attributes_,
                                 POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
};

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    int change_dir(const std::filesystem::path& dir) {
        return posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str());
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

std::vector<char*> null_terminated(std::vector<std::string>& items) {
    std::vector<char*> pointers;
    pointers.reserve(items.size() + 1);
    for (auto& item : items) pointers.push_back(item.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Nobody else waits for a detached child, so a thread of ours does, or it would linger as a zombie
// until we end.
void reap_later(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the child still runs; its zombie is only cleared once we end.
    }
}

std::string describe(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

SpawnResult spawn_detached(const SpawnRequest& request) {
    std::vector<std::string> argv_text;
    argv_text.reserve(request.arguments.size() + 1);
    argv_text.push_back(request.program.string());
    argv_text.insert(argv_text.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv = null_terminated(argv_text);

    std::vector<std::string> env_text;
    env_text.reserve(request.environment.size());
    for (const auto& [name, value] : request.environment) env_text.push_back(name + "=" + value);
    std::vector<char*> envp = null_terminated(env_text);

    FileActions actions;
    if (!request.working_dir.empty()) {
        if (int error = actions.change_dir(request.working_dir); error != 0) return {false, describe(error)};
    }
    SpawnAttributes attributes;

    pid_t pid = 0;
    int error = posix_spawn(&pid, request.program.c_str(), actions.get(), attributes.get(), argv.data(),
                            envp.data());
    if (error != 0) return {false, describe(error)};
    reap_later(pid);
    return {true, {}};
}

bool open_in_browser(const std::string& address) {
    std::vector<std::string> argv_text{"xdg-open", address};
    std::vector<char*> argv = null_terminated(argv_text);
    SpawnAttributes attributes;
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, attributes.get(), argv.data(), environ) != 0) return false;
    reap_later(pid);
    return true;
}

}  // namespace veyra::platform
