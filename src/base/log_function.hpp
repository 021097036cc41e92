// How a part of the launcher reports a failure it has handled: to the error log in production, to
// a list in tests.
//
// Threads: any; the callee must accept calls from several threads at once.
#pragma once

#include <exception>
#include <functional>
#include <string_view>
#include <utility>

namespace veyra {

// `contexto` names what was being done; `failure` is the exception caught, or null when there is
// none; `extra` is a detail such as the address or the path.
using LogFunction =
    std::function<void(std::string_view contexto, const std::exception* failure, std::string_view extra)>;

// Runs `step` for work whose failure is worth a line in the log but must not stop what comes
// after: whatever it throws is logged under `contexto` with `extra` and goes no further, and so
// does a failure of the log itself. An empty log drops the line.
template <typename Step>
void try_or_log(const LogFunction& log, std::string_view contexto, std::string_view extra, Step&& step) noexcept {
    const auto write = [&](const std::exception* failure) noexcept {
        try {
            if (log) log(contexto, failure, extra);
        } catch (...) {
            // A log that cannot be written has nowhere to report to.
        }
    };
    try {
        std::forward<Step>(step)();
    } catch (const std::exception& failure) {
        write(&failure);
    } catch (...) {
        write(nullptr);
    }
}

}  // namespace veyra
