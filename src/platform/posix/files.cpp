/*
 * Converts paths, reads size and modification time, renames files and finds the desktop folder.
 * Both status routes end in regular_file_status, so a folder or a missing file gives nullopt
 * either way. desktop_dir takes HOME and the configuration folder from the environment, runs each
 * line of user-dirs.dirs through parse_user_dir and falls back to Desktop under HOME.
 */
#include "platform/platform.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace veyra::platform {

std::filesystem::path path_from_utf8(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::string path_to_utf8(const std::filesystem::path& path) { return path.string(); }

namespace {

std::optional<FileStatus> regular_file_status(int stat_result, const struct stat& info) {
    if (stat_result != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    FileStatus status;
    status.size = static_cast<std::uint64_t>(info.st_size);
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005. The cast comes first
    // so that the product is computed in 64 bits.
    status.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return status;
}

}  // namespace

std::optional<FileStatus> file_status(const std::filesystem::path& path) {
    struct stat info {};
    const int result = stat(path.c_str(), &info);
    return regular_file_status(result, info);
}

// O_PATH gives a descriptor that serves to look names up from and needs no read permission on the
// folder. folder_ must be declared before handle_, which is opened from it.
FolderStatusReader::FolderStatusReader(std::filesystem::path folder)
    : folder_(std::move(folder)), handle_(open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

FolderStatusReader::~FolderStatusReader() {
    if (handle_ >= 0) close(handle_);
}

std::optional<FileStatus> FolderStatusReader::status_of(const std::filesystem::path& relative) const {
    // If the folder could not be opened, each lookup goes by the full path instead.
    if (handle_ < 0) return file_status(folder_ / relative);
    struct stat info {};
    // The flag 0 follows a symbolic link, as stat does, so both routes agree.
    const int result = fstatat(handle_, relative.c_str(), &info, 0);
    return regular_file_status(result, info);
}

void atomic_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // rename replaces an existing target in one step, but fails between two file systems, which
    // ends in the throw.
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot move " + from.string() + " over " + to.string());
    }
}

namespace {

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string{} : std::string(value);
}

// user-dirs.dirs is written for a shell to source: NAME="value" where the value is "$HOME" or
// starts with "$HOME/" or "/", with backslash escapes inside the quotes. Anything else is not a
// folder we can trust, so the caller falls back to the default.
std::optional<std::filesystem::path> parse_user_dir(const std::string& line, const std::string& key,
                                                    const std::string& home) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) return std::nullopt;
    std::size_t at = start + key.size();
    // The '=' must follow the key at once, so XDG_DESKTOP_DIRS= does not match XDG_DESKTOP_DIR.
    if (at >= line.size() || line[at] != '=') return std::nullopt;
    ++at;
    if (at >= line.size() || line[at] != '"') return std::nullopt;
    ++at;

    std::string value;
    bool closed = false;
    for (; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') {
            closed = true;
            break;
        }
        // An escaped character is taken as it is, so \" adds a quote to the value and does not
        // close it.
        if (c == '\\' && at + 1 < line.size()) c = line[++at];
        value += c;
    }
    if (!closed) return std::nullopt;

    const std::string home_var = "$HOME";
    if (value.compare(0, home_var.size(), home_var) == 0) {
        std::string rest = value.substr(home_var.size());
        // With home /home/u, $HOME/Desk gives /home/u/Desk, while $HOMER/Desk is refused because
        // it names another variable.
        if (!rest.empty() && rest.front() != '/') return std::nullopt;
        return std::filesystem::path(home + rest);
    }
    if (!value.empty() && value.front() == '/') return std::filesystem::path(value);
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> desktop_dir() {
    std::string home = environment_value("HOME");
    if (home.empty()) return std::nullopt;

    std::string config_home = environment_value("XDG_CONFIG_HOME");
    // Relative XDG_CONFIG_HOME values are invalid by the base-directory rules and are ignored.
    std::filesystem::path config =
        config_home.empty() || config_home.front() != '/' ? std::filesystem::path(home) / ".config"
                                                          : std::filesystem::path(config_home);

    std::optional<std::filesystem::path> found;
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    // Later assignments win, as they would when the file is sourced.
    while (std::getline(in, line)) {
        // A line that does not parse leaves an earlier find in place; a file that cannot be opened
        // yields no lines at all.
        if (auto dir = parse_user_dir(line, "XDG_DESKTOP_DIR", home)) found = std::move(dir);
    }
    if (found) return found;
    return std::filesystem::path(home) / "Desktop";
}

// The shared desktop is a Windows folder; other desktops give each user their own.
std::optional<std::filesystem::path> public_desktop_dir() {
    return std::nullopt;
}

}  // namespace veyra::platform
