// Helpers shared by the Wine test cases: whole-file reading and writing, starting a helper program
// as a real second process and waiting for it with a bound, and waiting for a file to appear.
//
// Threads: main thread of the test program only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veyra::wtest {

// Every wait in the tests is bounded by this, generous for a slow shared machine under Wine.
inline constexpr DWORD wait_limit_ms = 60000;

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view wide);

struct Finished {
    bool started = false;
    bool ended = false;  // within wait_limit_ms
    DWORD exit_code = 0;
};

enum class Pump { No, Messages };

// Runs `command_line` (program path quoted by the caller) in `working_dir` and waits for it to end.
// With Pump::Messages the calling thread's windows keep answering while it waits, which another
// process needs when it talks to them (ShowWindow, SetForegroundWindow).
Finished run_and_wait(const std::wstring& command_line, const std::filesystem::path& working_dir,
                      Pump pump = Pump::No);

// Polls until `path` exists, at most wait_limit_ms.
bool wait_for_file(const std::filesystem::path& path);

// Handles the messages queued for this thread's windows.
void pump_messages();

// The path between double quotes, for a command line.
std::wstring quoted(const std::filesystem::path& path);

}  // namespace veyra::wtest
