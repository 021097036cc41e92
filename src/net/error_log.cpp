#include "net/error_log.hpp"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <mutex>
#include <system_error>

#include "base/utf8.hpp"
#include "net/failure.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace veyra::net {

namespace {

constexpr std::string_view CERTIFICATE_HINT = " | DICA: confira a DATA E HORA do computador e as atualizacoes do Windows";

bool mentions_certificate(std::string_view text) {
    static constexpr std::string_view word = "certificate";
    const auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    return it != text.end();
}

// Whatever cannot be written as UTF-8 becomes "?", byte by byte.
std::string encodable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        if (utf8::next(text, pos)) {
            out.append(text.substr(start, pos - start));
        } else {
            out += '?';
            ++pos;
        }
    }
    return out;
}

// Control characters are written as escapes: a CR LF inside a path or a server's text would
// otherwise start a line of that text's choosing in the log the status line sends users to, and
// an escape sequence would repaint the terminal of whoever reads it there.
std::string controls_escaped(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7F) {
            out += ch;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += HEX[c >> 4U];
            out += HEX[c & 0xFU];
        }
    }
    return out;
}

std::string local_timestamp() {
    // std::localtime shares one result buffer across the process.
    static std::mutex clock_mutex;
    const std::lock_guard lock(clock_mutex);
    const std::time_t now = std::time(nullptr);
    const std::tm* parts = std::localtime(&now);
    if (parts == nullptr) return "0000-00-00 00:00:00";
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", parts);
    return text;
}

}  // namespace

std::string log_line(std::string_view timestamp, std::string_view contexto, const std::exception* exc,
                     std::string_view extra) {
    std::string line(timestamp);
    line += "  ";
    line += contexto;
    if (exc != nullptr) {
        const std::string message = exc->what();
        line += " | " + failure_type_name(*exc) + ": " + message;
        if (mentions_certificate(message)) line += CERTIFICATE_HINT;
    }
    if (!extra.empty()) {
        line += " | ";
        line += extra;
    }
    return controls_escaped(encodable(line));
}

std::filesystem::path log_folder() {
    if (run_kind() == RunKind::Packaged) return platform::executable_path().parent_path();
    return HERE();
}

std::optional<std::filesystem::path> user_log_folder() {
    const std::optional<std::filesystem::path> state = platform::user_state_dir();
    if (!state) return std::nullopt;
    return *state / "Veyra 2";
}

namespace {

// Appends the line to the log in `folder`, starting a new file when the old one is over the bound.
bool append_line(const std::filesystem::path& folder, std::string_view line) {
    const std::filesystem::path path = folder / LOG_NAME;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > LOG_MAX_BYTES) std::filesystem::remove(path, ec);  // a lost race is fine
    return platform::append_to_file(path, line);
}

}  // namespace

void log_erro_in(const std::filesystem::path& folder, std::string_view contexto, const std::exception* exc,
                 std::string_view extra) {
    try {
        append_line(folder, log_line(local_timestamp(), contexto, exc, extra) + "\r\n");
    } catch (...) {
        // The log is the last resort; it has nowhere to report its own failure.
    }
}

void log_erro_in_or(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& fallback,
                    std::string_view contexto, const std::exception* exc, std::string_view extra) {
    try {
        const std::string line = log_line(local_timestamp(), contexto, exc, extra) + "\r\n";
        if (append_line(folder, line) || !fallback) return;
        // The program's folder would lose every line; the user's own folder keeps them.
        std::error_code ec;
        std::filesystem::create_directories(*fallback, ec);
        append_line(*fallback, line);
    } catch (...) {
    }
}

void log_erro(std::string_view contexto, const std::exception* exc, std::string_view extra) {
    try {
        log_erro_in_or(log_folder(), user_log_folder(), contexto, exc, extra);
    } catch (...) {
    }
}

void log_erro(std::string_view contexto, const std::exception& exc, std::string_view extra) {
    log_erro(contexto, &exc, extra);
}

}  // namespace veyra::net
