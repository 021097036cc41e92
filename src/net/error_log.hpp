// The local error log, "veyra2-launcher.log": one line per call, never raising. It lies beside the
// packaged executable, or in the runtime folder of a development run; the swapper script appends
// its own lines to the same file. A line that folder cannot take (a launcher installed where the
// user may not write) goes to the same file name in the user's own folder (user_log_folder).
//
// Threads: any, at the same time; each call opens, appends one line in one write, and closes.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veyra::net {

inline constexpr std::string_view LOG_NAME = "veyra2-launcher.log";
// A log larger than this is deleted before the next line, which starts a new file.
inline constexpr std::uintmax_t LOG_MAX_BYTES = 65536;

// The log line without its line end: time, context, failure (with the date hint for certificate
// failures) and extra. Control characters (C0 and DEL) come out as "\r", "\n", "\t" or "\xNN",
// so one call writes one line whatever paths, addresses or server texts it carries.
std::string log_line(std::string_view timestamp, std::string_view contexto, const std::exception* exc,
                     std::string_view extra);

// The folder the log lives in.
std::filesystem::path log_folder();

// The user's own folder the log falls back on: "Veyra 2" in platform::user_state_dir(); nullopt when
// the system names none.
std::optional<std::filesystem::path> user_log_folder();

void log_erro(std::string_view contexto, const std::exception* exc = nullptr, std::string_view extra = {});
void log_erro(std::string_view contexto, const std::exception& exc, std::string_view extra = {});

// log_erro into one folder only.
void log_erro_in(const std::filesystem::path& folder, std::string_view contexto, const std::exception* exc,
                 std::string_view extra);

// log_erro into `folder`, or, when that cannot take the line, into `fallback` (made when missing);
// what log_erro itself calls, with log_folder() and user_log_folder().
void log_erro_in_or(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& fallback,
                    std::string_view contexto, const std::exception* exc, std::string_view extra);

}  // namespace veyra::net
