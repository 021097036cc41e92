/*
 * Converts between bytes and base64 text, four characters for three bytes, using one alphabet and
 * a reverse table derived from it at compile time. Decoding checks the length, sets the trailing
 * padding aside, then gathers six bits per character; it throws at the first fault, so a caller
 * never receives partial output. Encoding accepts any bytes and pads the last group.
 */
#include "trust/base64.hpp"

#include <array>
#include <string>

namespace veyra::trust {

namespace {

constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Covers each value a byte can have, with -1 for those outside the alphabet. "=" is one of them,
// so padding met among the data is rejected.
constexpr std::array<int, 256> make_decoding_table() {
    std::array<int, 256> table{};
    for (int& v : table) v = -1;
    for (std::size_t i = 0; i < ALPHABET.size(); ++i) {
        table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<int>(i);
    }
    return table;
}

constexpr std::array<int, 256> DECODING = make_decoding_table();

std::string describe(char c, std::size_t at) {
    static constexpr char hex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    std::string text = "invalid base64 character 0x";
    text += hex[byte >> 4];
    text += hex[byte & 15];
    return text + " at position " + std::to_string(at);
}

}  // namespace

std::string base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        throw Base64Error("invalid base64 length " + std::to_string(text.size()) + " (not a multiple of 4)");
    }
    std::size_t padding = 0;
    // A non-empty text has at least four characters by now, so looking at the second to last stays
    // in range. With at most two set aside, the last group holds 2, 3 or 4 characters, never 1.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t data_end = text.size() - padding;

    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int filled = 0;
    for (std::size_t i = 0; i < data_end; ++i) {
        // Where char is signed, a byte above 0x7F would give a negative index without the cast.
        const int value = DECODING[static_cast<unsigned char>(text[i])];
        if (value < 0) {
            if (text[i] == '=') throw Base64Error("misplaced base64 padding at position " + std::to_string(i));
            throw Base64Error(describe(text[i], i));
        }
        group = (group << 6) | static_cast<std::uint32_t>(value);
        if (++filled == 4) {
            out += static_cast<char>((group >> 16) & 0xFF);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            filled = 0;
        }
    }
    // The last group holds 2 or 3 characters when padded; its unused low bits must be zero, or
    // two different texts would stand for the same bytes.
    if (filled == 2) {
        // Two characters carry 12 bits for one byte: "TQ==" gives 19 and 16, so group is 0x4D0,
        // its low four bits are zero and the byte is 0x4D.
        if ((group & 0xF) != 0) throw Base64Error("non-zero base64 padding bits");
        out += static_cast<char>((group >> 4) & 0xFF);
    } else if (filled == 3) {
        if ((group & 0x3) != 0) throw Base64Error("non-zero base64 padding bits");
        out += static_cast<char>((group >> 10) & 0xFF);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
    return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += ALPHABET[(group >> 18) & 63];
        out += ALPHABET[(group >> 12) & 63];
        out += ALPHABET[(group >> 6) & 63];
        out += ALPHABET[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // The absent bytes count as zero bits, which satisfies the decoder's check of the unused bits:
    // 0x4D gives 19 and 16, written "TQ==".
    if (rest == 1) {
        const std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        out += ALPHABET[(group >> 18) & 63];
        out += ALPHABET[(group >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
        out += ALPHABET[(group >> 18) & 63];
        out += ALPHABET[(group >> 12) & 63];
        out += ALPHABET[(group >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string base64_encode(std::string_view bytes) {
    return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace veyra::trust
