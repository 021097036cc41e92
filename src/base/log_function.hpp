// How a part of the launcher reports a failure it has handled: to the error log in production, to
// a list in tests.
//
// Threads: any; the callee must accept calls from several threads at once.
#pragma once

#include <exception>
#include <functional>
#include <string_view>

namespace veyra {

// `contexto` names what was being done; `failure` is the exception caught, or null when there is
// none; `extra` is a detail such as the address or the path.
using LogFunction =
    std::function<void(std::string_view contexto, const std::exception* failure, std::string_view extra)>;

}  // namespace veyra
