/*
 * Recovers a readable class name from the run-time type of an exception, falling back on the
 * mangled name when demangling fails.
 */
#include "net/failure.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace veyra::net {

std::string failure_type_name(const std::exception& failure) {
    const char* mangled = typeid(failure).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
    const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                           std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // The namespace says nothing to a reader of the log.
    const std::size_t last = name.rfind("::");
    // "veyra::net::TimeoutError" becomes "TimeoutError".
    if (last != std::string::npos) name.erase(0, last + 2);
    return name;
}

}  // namespace veyra::net
