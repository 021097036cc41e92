/*
 * Lookups here never treat an unexpected shape as an error. The readers text, number and flag go
 * through find and then through a typed view, so a value that is no object, a missing member and a
 * wrong type all end in the fallback.
 */
#include "base/json_value.hpp"

namespace veyra::json {

bool truthy(const Value& v) {
    // Each case dereferences its typed view unchecked, which holds because the switch has just
    // matched that type.
    switch (v.type()) {
        case Type::null: return false;
        case Type::boolean: return *v.if_bool();
        case Type::number: return *v.if_number() != 0;
        case Type::string: return !v.if_string()->empty();
        case Type::array: return !v.if_array()->empty();
        case Type::object: return !v.if_object()->empty();
    }
    return false;
}

const Value* Value::find(std::string_view key) const {
    const Object* members = if_object();
    if (members == nullptr) return nullptr;
    for (const Member& m : *members) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

std::string Value::text(std::string_view key, std::string_view fallback) const {
    const Value* v = find(key);
    if (v != nullptr) {
        if (const std::string* s = v->if_string()) return *s;
    }
    return std::string(fallback);
}

double Value::number(std::string_view key, double fallback) const {
    const Value* v = find(key);
    if (v != nullptr) {
        if (const double* n = v->if_number()) return *n;
    }
    return fallback;
}

bool Value::flag(std::string_view key, bool fallback) const {
    const Value* v = find(key);
    if (v != nullptr) {
        if (const bool* b = v->if_bool()) return *b;
    }
    return fallback;
}

// Objects are vectors of members, so order counts: {"a":1,"b":2} differs from {"b":2,"a":1}.
bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

}  // namespace veyra::json
