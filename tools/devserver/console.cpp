/*
 * Serialises console output behind one mutex, held through the flush, and makes raw bytes fit for
 * a single line.
 */
#include "console.hpp"

#include <cstdio>
#include <mutex>

namespace veyra::devserver {

void print_line(std::string_view line) {
    static std::mutex output;
    std::lock_guard<std::mutex> hold(output);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string printable(std::string_view bytes, std::size_t limit) {
    const std::string_view kept = bytes.substr(0, limit);
    std::string text;
    text.reserve(kept.size() + 32);
    for (char c : kept) {
        // Where char is signed, bytes from 0x80 up would compare below 0x20 and turn UTF-8 text
        // into blanks.
        const auto byte = static_cast<unsigned char>(c);
        text += (byte < 0x20 || byte == 0x7f) ? ' ' : c;
    }
    if (kept.size() < bytes.size()) text += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

}  // namespace veyra::devserver
