// try_or_log: a failing step is logged once with what it threw, and nothing escapes, not even a
// failing log.
#include "base/log_function.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace veyra {
namespace {

// The views and the exception pointer handed to a log are sure to be valid only during the call,
// so a line is kept as owned strings and compared after the step has ended.
struct Line {
    std::string contexto;
    std::optional<std::string> what;  // none: logged without an exception
    std::string extra;
};

TEST(TryOrLog, LogsWhatTheStepThrewAndGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> step;
        std::vector<Line> expected;
    };
    // The thrown 7 has no `what()`, so its line is expected with nullopt, yet with the same
    // context and extra as the standard exception's.
    const Case cases[] = {
        {"a step that succeeds", [] {}, {}},
        {"a standard exception",
         [] { throw std::runtime_error("disco cheio"); },
         {{"salvar", std::string("disco cheio"), "/tmp/x"}}},
        {"a failure that is no standard exception", [] { throw 7; }, {{"salvar", std::nullopt, "/tmp/x"}}},
    };
    for (const Case& c : cases) {
        std::vector<Line> lines;
        const LogFunction log = [&lines](std::string_view contexto, const std::exception* failure,
                                         std::string_view extra) {
            lines.push_back(Line{std::string(contexto),
                                 failure != nullptr ? std::optional<std::string>(failure->what()) : std::nullopt,
                                 std::string(extra)});
        };
        try_or_log(log, "salvar", "/tmp/x", c.step);
        // The loop below indexes `c.expected` by the count of `lines`, so unequal sizes must end
        // the test here.
        ASSERT_EQ(lines.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].contexto, c.expected[i].contexto) << c.name;
            EXPECT_EQ(lines[i].what, c.expected[i].what) << c.name;
            EXPECT_EQ(lines[i].extra, c.expected[i].extra) << c.name;
        }
    }
}

TEST(TryOrLog, AMissingOrFailingLogDropsTheLineAndNothingEscapes) {
    const LogFunction failing = [](std::string_view, const std::exception*, std::string_view) {
        throw std::runtime_error("log indisponivel");
    };
    // `LogFunction{}` holds no callable. The step throws in both rounds, since a step that
    // succeeds would never reach the log.
    for (const LogFunction& log : {LogFunction{}, failing}) {
        int ran = 0;
        EXPECT_NO_THROW(try_or_log(log, "migrar", {}, [&ran] {
            ++ran;
            throw std::runtime_error("falhou");
        }));
        // One run in both rounds: a missing log does not skip the step, and a failing one does not
        // repeat it.
        EXPECT_EQ(ran, 1);
    }
}

}  // namespace
}  // namespace veyra
