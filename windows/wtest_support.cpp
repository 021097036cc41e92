/*
 * Does the file, text, message and process work that the test cases lean on. Waiting for a helper
 * program and polling for a file both count against a deadline fixed at the start, so neither can
 * hang the run. While a helper runs, the wait can also hand control to the message loop, which
 * keeps this thread's windows answering.
 */
#include "wtest_support.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/win32/wide.hpp"

namespace veyra::wtest {

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open stays failed through the write, so this one test covers both.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::wstring wide(std::string_view utf8) { return platform::win32::to_wide(utf8); }
std::string narrow(std::wstring_view text) { return platform::win32::to_utf8(text); }

void pump_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

Finished run_and_wait(const std::wstring& command_line, const std::filesystem::path& working_dir, Pump pump) {
    // CreateProcessW may write into the command line, so it gets a copy it can change.
    std::wstring line = command_line;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    Finished result;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        working_dir.empty() ? nullptr : working_dir.c_str(), &startup, &process)) {
        return result;
    }
    result.started = true;
    CloseHandle(process.hThread);
    const ULONGLONG deadline = GetTickCount64() + wait_limit_ms;
    for (;;) {
        // The time left is worked out anew on each pass: after 20000 ms of messages, 40000 remain,
        // so a busy queue cannot stretch the wait.
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        const auto left = static_cast<DWORD>(deadline - now);
        const DWORD woke = pump == Pump::Messages
                               ? MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, left, QS_ALLINPUT)
                               : WaitForSingleObject(process.hProcess, left);
        if (woke == WAIT_OBJECT_0) {
            result.ended = true;
            GetExitCodeProcess(process.hProcess, &result.exit_code);
            break;
        }
        // With one handle, the index after it means that messages arrived, not that the process
        // ended.
        if (woke == WAIT_OBJECT_0 + 1) {
            pump_messages();
            continue;
        }
        break;
    }
    if (!result.ended) TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hProcess);
    return result;
}

bool wait_for_file(const std::filesystem::path& path) {
    const ULONGLONG deadline = GetTickCount64() + wait_limit_ms;
    std::error_code error;
    // The error_code overload makes a failed lookup count as "not there yet" instead of throwing.
    while (!std::filesystem::exists(path, error)) {
        if (GetTickCount64() >= deadline) return false;
        Sleep(50);
    }
    return true;
}

std::wstring quoted(const std::filesystem::path& path) { return L"\"" + path.native() + L"\""; }

}  // namespace veyra::wtest
