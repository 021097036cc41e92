// A small owned JSON value. Feed documents and other parsed replies are kept in it; readers use the
// accessors, which answer a default instead of throwing when a value has an unexpected type, so
// that content of any shape can be drawn.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace veyra::json {

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;  // members in document order

enum class Type { null, boolean, number, string, array, object };

class Value {
public:
    // Defined below, once Member is complete: the variant's special members need it.
    Value();
    Value(std::nullptr_t);
    Value(bool b);
    Value(int n);
    Value(long n);
    Value(long long n);
    Value(double n);
    Value(const char* s);
    Value(std::string s);
    Value(std::string_view s);
    Value(Array a);
    Value(Object o);

    [[nodiscard]] Type type() const { return static_cast<Type>(v_.index()); }
    [[nodiscard]] bool is_null() const { return type() == Type::null; }
    [[nodiscard]] bool is_bool() const { return type() == Type::boolean; }
    [[nodiscard]] bool is_number() const { return type() == Type::number; }
    [[nodiscard]] bool is_string() const { return type() == Type::string; }
    [[nodiscard]] bool is_array() const { return type() == Type::array; }
    [[nodiscard]] bool is_object() const { return type() == Type::object; }

    // Typed views; nullptr when the value has another type.
    [[nodiscard]] const bool* if_bool() const { return std::get_if<bool>(&v_); }
    [[nodiscard]] const double* if_number() const { return std::get_if<double>(&v_); }
    [[nodiscard]] const std::string* if_string() const { return std::get_if<std::string>(&v_); }
    [[nodiscard]] const Array* if_array() const { return std::get_if<Array>(&v_); }
    [[nodiscard]] const Object* if_object() const { return std::get_if<Object>(&v_); }
    [[nodiscard]] Array* if_array() { return std::get_if<Array>(&v_); }
    [[nodiscard]] Object* if_object() { return std::get_if<Object>(&v_); }

    // The member `key` of an object (the first one of that name); nullptr when this is not an
    // object or has no such member.
    [[nodiscard]] const Value* find(std::string_view key) const;

    // Field readers with defaults: the member when it exists and has the expected type,
    // otherwise `fallback`.
    [[nodiscard]] std::string text(std::string_view key, std::string_view fallback = {}) const;
    [[nodiscard]] double number(std::string_view key, double fallback) const;
    [[nodiscard]] bool flag(std::string_view key, bool fallback) const;

    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> v_;
};

struct Member {
    std::string key;
    Value value;
    friend bool operator==(const Member& a, const Member& b) = default;
};

// Python-like truth of a value: null, false, 0, "", [] and {} are false, anything else true.
[[nodiscard]] bool truthy(const Value& v);

inline Value::Value() : v_(nullptr) {}
inline Value::Value(std::nullptr_t) : v_(nullptr) {}
inline Value::Value(bool b) : v_(b) {}
inline Value::Value(int n) : v_(static_cast<double>(n)) {}
inline Value::Value(long n) : v_(static_cast<double>(n)) {}
inline Value::Value(long long n) : v_(static_cast<double>(n)) {}
inline Value::Value(double n) : v_(n) {}
inline Value::Value(const char* s) : v_(std::string(s)) {}
inline Value::Value(std::string s) : v_(std::move(s)) {}
inline Value::Value(std::string_view s) : v_(std::string(s)) {}
inline Value::Value(Array a) : v_(std::move(a)) {}
inline Value::Value(Object o) : v_(std::move(o)) {}

}  // namespace veyra::json
