#include "base/json_text.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "base/utf8.hpp"

namespace veyra::json {

namespace {

// Deeper documents than this are not feeds or manifests; refusing them keeps the conversion's
// recursion shallow.
constexpr std::size_t MAX_DEPTH = 256;

Value convert(simdjson::dom::element element);

// Objects up to this size find a repeated key by looking through the members so far; larger ones
// (update manifests of many thousand files) keep an index, or parsing would take quadratic time.
constexpr std::size_t SCANNED_OBJECT_MEMBERS = 16;

Object convert_object(simdjson::dom::object object) {
    Object members;
    const std::size_t count = object.size();
    members.reserve(count);
    if (count <= SCANNED_OBJECT_MEMBERS) {
        for (auto field : object) {
            Value value = convert(field.value);
            const auto existing = std::find_if(members.begin(), members.end(),
                                               [&](const Member& m) { return m.key == field.key; });
            if (existing != members.end()) {
                existing->value = std::move(value);
            } else {
                members.push_back(Member{std::string(field.key), std::move(value)});
            }
        }
        return members;
    }
    // The views point into the parser's copy of the keys, which stays put while `members` grows.
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(count);
    for (auto field : object) {
        Value value = convert(field.value);
        const auto [at, added] = index.try_emplace(field.key, members.size());
        if (added) {
            members.push_back(Member{std::string(field.key), std::move(value)});
        } else {
            members[at->second].value = std::move(value);
        }
    }
    return members;
}

Value convert(simdjson::dom::element element) {
    switch (element.type()) {
        case simdjson::dom::element_type::ARRAY: {
            // Kept in a variable: the result wrapper is a temporary, and iterating through it
            // directly would read it after its end.
            const simdjson::dom::array array = element.get_array().value_unsafe();
            Array items;
            for (simdjson::dom::element item : array) items.push_back(convert(item));
            return Value(std::move(items));
        }
        case simdjson::dom::element_type::OBJECT: {
            const simdjson::dom::object object = element.get_object().value_unsafe();
            return Value(convert_object(object));
        }
        case simdjson::dom::element_type::INT64: return Value(static_cast<double>(element.get_int64().value_unsafe()));
        case simdjson::dom::element_type::UINT64: return Value(static_cast<double>(element.get_uint64().value_unsafe()));
        case simdjson::dom::element_type::DOUBLE: return Value(element.get_double().value_unsafe());
        case simdjson::dom::element_type::STRING: return Value(std::string_view(element.get_string().value_unsafe()));
        case simdjson::dom::element_type::BOOL: return Value(element.get_bool().value_unsafe());
        case simdjson::dom::element_type::NULL_VALUE: break;
        // Kinds that newer parsers know (integers beyond 64 bits kept as digits, which they make only
        // when asked to): refused like the integers too large for the reader.
        default:
            throw JSONDecodeError("invalid JSON: a value of a kind this reader does not take");
    }
    return Value();
}


void write_number(std::string& out, double n) {
    if (!std::isfinite(n)) {
        out += "null";  // JSON has no spelling for these
        return;
    }
    std::array<char, 32> buffer{};
    if (n == std::trunc(n) && std::fabs(n) < 9007199254740992.0) {
        const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<long long>(n));
        out.append(buffer.data(), r.ptr);
        return;
    }
    auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n);
    // The shortest form of a large whole number is all digits, and the reader refuses integers
    // beyond 64 bits; the exponent form reads back as the same double.
    if (std::string_view(buffer.data(), r.ptr).find_first_of(".eE") == std::string_view::npos) {
        r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), n, std::chars_format::scientific);
    }
    out.append(buffer.data(), r.ptr);
}

void write_value(std::string& out, const Value& value) {
    if (const bool* flag = value.if_bool()) {
        out += *flag ? "true" : "false";
    } else if (const double* number = value.if_number()) {
        write_number(out, *number);
    } else if (const std::string* text = value.if_string()) {
        append_string(out, *text);
    } else if (const Array* items = value.if_array()) {
        out += '[';
        bool first = true;
        for (const Value& item : *items) {
            if (!first) out += ", ";
            first = false;
            write_value(out, item);
        }
        out += ']';
    } else if (const Object* members = value.if_object()) {
        out += '{';
        bool first = true;
        for (const Member& m : *members) {
            if (!first) out += ", ";
            first = false;
            append_string(out, m.key);
            out += ": ";
            write_value(out, m.value);
        }
        out += '}';
    } else {
        out += "null";
    }
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    const auto escape_unit = [&out](std::uint32_t unit) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(unit >> shift) & 0xF];
    };
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::optional<char32_t> decoded = utf8::next(text, pos);
        if (!decoded) {
            // A byte that is not UTF-8 cannot be sent as itself; the replacement character keeps
            // the document valid.
            escape_unit(0xFFFD);
            ++pos;
            continue;
        }
        const char32_t c = *decoded;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c > 0xFFFF) {
                    const std::uint32_t v = static_cast<std::uint32_t>(c) - 0x10000;
                    escape_unit(0xD800 + (v >> 10));
                    escape_unit(0xDC00 + (v & 0x3FF));
                } else if (c < 0x20 || c >= 0x7F) {
                    escape_unit(static_cast<std::uint32_t>(c));
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

Value parse(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        throw JSONDecodeError("Unexpected UTF-8 BOM (decode using utf-8-sig)");
    }
    if (!simdjson::validate_utf8(text.data(), text.size())) throw JSONDecodeError("body is not valid UTF-8");
    simdjson::dom::parser parser(text.size() + simdjson::SIMDJSON_PADDING);
    if (parser.allocate(text.size(), MAX_DEPTH) != simdjson::SUCCESS) {
        throw JSONDecodeError("cannot allocate a parser for the document");
    }
    const simdjson::padded_string padded(text);
    simdjson::dom::element root;
    if (const auto error = parser.parse(padded).get(root); error != simdjson::SUCCESS) {
        throw JSONDecodeError(std::string("invalid JSON: ") + simdjson::error_message(error));
    }
    return convert(root);
}

std::string write(const Value& value) {
    std::string out;
    write_value(out, value);
    return out;
}

}  // namespace veyra::json
