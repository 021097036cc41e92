// The JSON reader against the grammar of standard JSON: documents it must read (with the value
// it must give) and documents it must refuse, each a row of a table, in the manner of the public
// JSON test suites but with cases of our own.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/json_text.hpp"
#include "net/failure.hpp"

namespace veyra::json {
namespace {

using namespace std::string_literals;

struct Accepted {
    const char* what;
    std::string text;
    Value expected;
};

std::string nested(std::size_t depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += inner;
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
}

Value nested_arrays(std::size_t depth) {
    Value v(0);
    for (std::size_t i = 0; i < depth; ++i) v = Value(Array{std::move(v)});
    return v;
}

TEST(JsonConformance, ReadsEveryFormTheGrammarAllows) {
    const Accepted cases[] = {
        // Escapes: the two-character ones, \u in either case, and a pair above U+FFFF.
        {"short escapes", R"("\"\\\/\b\f\n\r\t")", Value("\"\\/\b\f\n\r\t")},
        {"u escape, NUL", R"("a\u0000b")", Value("a\0b"s)},
        {"u escape, either case", R"("\u00e9\u00C9")", Value("\xC3\xA9\xC3\x89")},
        {"surrogate pair", R"("\ud83c\udfae")", Value("\xF0\x9F\x8E\xAE")},
        {"highest code point", R"("\uDBFF\uDFFF")", Value("\xF4\x8F\xBF\xBF")},
        {"raw UTF-8 of four bytes", "\"\xF0\x9F\x8E\xAE\"", Value("\xF0\x9F\x8E\xAE")},
        {"DEL is no control character", "\"\x7F\"", Value("\x7F")},
        // Numbers.
        {"minus zero", "-0", Value(-0.0)},
        {"fraction and exponent", "-12.5e-1", Value(-1.25)},
        {"exponent with sign and capital", "1E+2", Value(100.0)},
        {"zero fraction and exponent", "0.0e-0", Value(0.0)},
        {"largest double", "1.7976931348623157e308", Value(1.7976931348623157e308)},
        {"below the smallest normal", "4.9406564584124654e-324", Value(4.9406564584124654e-324)},
        {"top of 64-bit integers", "18446744073709551615", Value(18446744073709551615.0)},
        // Whitespace: the four the grammar allows, around and inside.
        {"whitespace everywhere", " \t\r\n[ 1 ,\t{ \"a\" : true } ]\n", Value(Array{1, Value(Object{{"a", true}})})},
        // Scalars at the top level.
        {"null", "null", Value()},
        {"false", "false", Value(false)},
        {"empty text", R"("")", Value("")},
        // Containers, nesting and repeated names.
        {"empty containers", R"([[], {}, [{}]])", Value(Array{Array{}, Object{}, Array{Object{}}})},
        {"repeated name keeps the last value", R"({"k": 1, "k": 2})", Value(Object{{"k", 2}})},
        {"names with escapes", R"({"\u0061": 1, "a\"": 2})", Value(Object{{"a", 1}, {"a\"", 2}})},
        {"deep within the bound", nested(255, "[", "0", "]"), nested_arrays(255)},
    };
    for (const Accepted& c : cases) {
        try {
            EXPECT_EQ(parse(c.text), c.expected) << c.what;
        } catch (const net::JSONDecodeError& failure) {
            ADD_FAILURE() << c.what << ": " << failure.what();
        }
    }
}

TEST(JsonConformance, RefusesEverythingElseWithoutCrashing) {
    const std::pair<const char*, std::string> cases[] = {
        // Structure.
        {"trailing comma in a list", "[1,]"},
        {"trailing comma in an object", R"({"a": 1,})"},
        {"missing comma", "[1 2]"},
        {"missing colon", R"({"a" 1})"},
        {"lone comma", "[,]"},
        {"name that is not text", "{1: 2}"},
        {"unterminated list", "[1, 2"},
        {"unterminated object", R"({"a": 1)"},
        {"unterminated text", R"("abc)"},
        {"unbalanced close", "[]]"},
        {"garbage after the value", "{} x"},
        {"two values", "{}{}"},
        {"NUL after the value", "1\0"s},
        {"only whitespace", " \n "},
        // Numbers.
        {"leading zero", "01"},
        {"negative leading zero", "-01"},
        {"leading plus", "+1"},
        {"bare fraction", ".5"},
        {"fraction without digits", "1."},
        {"exponent without digits", "1e"},
        {"lone minus", "-"},
        {"hexadecimal", "0x10"},
        {"NaN", "NaN"},
        {"Infinity", "Infinity"},
        {"minus Infinity", "-Infinity"},
        // Literals and quotes.
        {"short literal", "tru"},
        {"long literal", "nulll"},
        {"capitalised literal", "True"},
        {"single quotes", "'a'"},
        {"comment before", "/* c */ 1"},
        {"comment after", "1 // c"},
        // Texts.
        {"raw tab", "\"a\tb\""},
        {"raw line break", "\"a\nb\""},
        {"raw control character", "\"\x01\""},
        {"unknown escape", R"("\x41")"},
        {"capital U escape", R"("\U0041")"},
        {"short u escape", R"("\u00")"},
        {"lone high surrogate", R"("\ud800")"},
        {"lone low surrogate", R"("\udc00")"},
        {"high surrogate before a letter", R"("\ud800\u0041")"},
        {"swapped surrogates", R"("\udc00\ud800")"},
        // Encoding: only UTF-8, without a byte-order mark; whitespace other than the grammar's.
        {"byte-order mark", "\xEF\xBB\xBF[]"},
        {"stray continuation byte", "\"\x80\""},
        {"overlong slash", "\"\xC0\xAF\""},
        {"overlong three bytes", "\"\xE0\x80\xAF\""},
        {"encoded surrogate", "\"\xED\xA0\x80\""},
        {"above U+10FFFF", "\"\xF4\x90\x80\x80\""},
        {"truncated sequence", "\"\xE2\x82\""},
        {"form feed as whitespace", "\f1"},
        {"no-break space as whitespace", "\xC2\xA0" "1"},
        {"empty document", ""},
        // Depth: refused past the bound, at any depth, without exhausting the stack.
        {"one past the bound", nested(256, "[", "0", "]")},
        {"100000 lists", nested(100'000, "[", "0", "]")},
        {"100000 objects", nested(100'000, R"({"a":)", "0", "}")},
        {"100000 unclosed lists", std::string(100'000, '[')},
        {"100000 unclosed objects", nested(100'000, R"({"a":)", "", "")},
    };
    for (const auto& [what, text] : cases) {
        EXPECT_THROW((void)parse(text), net::JSONDecodeError) << what;
    }
}

}  // namespace
}  // namespace veyra::json
