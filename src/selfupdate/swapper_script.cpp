#include "selfupdate/swapper_script.hpp"

#include "base/utf8.hpp"

namespace veyra::selfupdate {

namespace {

// Characters that would change the meaning of a quoted name in one of the scripts. The batch form
// passes the name through `call`, which expands % a second time and doubles every caret even
// between quotes; "!" is kept out in case delayed expansion is ever on; "|", "<" and ">" cannot
// stand in a Windows file name. "&" and parentheses can: every use of the name is quoted, where
// they are plain characters, so a browser's "Veyra 2 (1).exe" keeps its own name. The POSIX twin
// quotes the name with single quotes.
bool unsafe_in_script(unsigned char c) {
    if (c < 0x20 || c >= 0x7F) return true;
    switch (c) {
        case '"': case '\'': case '%': case '!': case '^': case '|': case '<': case '>':
            return true;
        default:
            return false;
    }
}

std::string replace_placeholder(std::string_view text, std::string_view name) {
    std::string out;
    out.reserve(text.size() + name.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(EXE_PLACEHOLDER); at != std::string_view::npos;
         at = text.find(EXE_PLACEHOLDER, from)) {
        out.append(text.substr(from, at - from));
        out.append(name);
        from = at + EXE_PLACEHOLDER.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace

std::string swapper_exe_name(std::string_view running_name) {
    if (running_name.empty()) return std::string(DEFAULT_EXE_NAME);
    for (char c : running_name) {
        if (unsafe_in_script(static_cast<unsigned char>(c))) return std::string(DEFAULT_EXE_NAME);
    }
    return std::string(running_name);
}

std::string batch_file_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c == '\n') {
            if (out.empty() || out.back() != '\r') out += '\r';
            out += '\n';
            ++pos;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++pos;
        } else {
            // One "?" per character; a byte that starts no valid sequence counts as one.
            if (!utf8::next(text, pos)) ++pos;
            out += '?';
        }
    }
    return out;
}

std::string swapper_script(platform::ScriptKind kind, std::string_view running_name) {
    const std::string name = swapper_exe_name(running_name);
    if (kind == platform::ScriptKind::Batch) return batch_file_text(replace_placeholder(SWAPPER_BAT, name));
    return replace_placeholder(SWAPPER_SH, name);
}

}  // namespace veyra::selfupdate
