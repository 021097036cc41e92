// The JSON text reader: strict, bounded in depth, and whatever it reads the writer writes in a form
// that reads back to the same value.
//
// Threads: libFuzzer's one thread.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace json = veyra::json;
    json::Value value;
    try {
        value = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    const std::string written = json::write(value);
    json::Value again;
    try {
        again = json::parse(written);
    } catch (const std::exception&) {
        std::abort();
    }
    if (!(again == value) || json::write(again) != written) std::abort();
    return 0;
}
