/*
 * Checks how one log line is built and how lines reach the log file. The LogLine tests call
 * log_line with a fixed time and compare the whole text: the joining of the parts, the certificate
 * hint and the escaping of bytes that could break a line. The ErrorLog tests write through
 * log_erro_in or log_erro_in_or into a temporary folder and read the file back, where the time is
 * real and so is matched by its shape or skipped. They cover the size bound, folders that can't be
 * written and several threads writing at once.
 */
#include "net/error_log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/failure.hpp"
#include "support/temp_dir.hpp"

namespace veyra::net {
namespace {

using testing::TempDir;

// Begins with its own separator, so it can be compared with the tail of a line as it stands.
constexpr std::string_view HINT = " | DICA: confira a DATA E HORA do computador e as atualizacoes do Windows";

// Two spaces follow the time, and " | " stands before each later part. A null failure or an empty
// extra text takes its separator away with it, so no line ends in a dangling " | ".
TEST(LogLine, JoinsTimeContextFailureAndExtra) {
    const TimeoutError timeout("timed out");
    struct Case {
        const std::exception* exc;
        std::string extra;
        std::string line;
    };
    const Case cases[] = {
        {&timeout, "https://x.test/u", "2026-10-11 14:03:07  checar atualizacoes | TimeoutError: timed out | https://x.test/u"},
        {nullptr, "https://x.test/a", "2026-10-11 14:03:07  checar atualizacoes | https://x.test/a"},
        {&timeout, "", "2026-10-11 14:03:07  checar atualizacoes | TimeoutError: timed out"},
        {nullptr, "", "2026-10-11 14:03:07  checar atualizacoes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(log_line("2026-10-11 14:03:07", "checar atualizacoes", c.exc, c.extra), c.line);
    }
}

// The word is found in upper, lower and mixed case, but only in the failure's own text: the last
// check has it in the extra text, without a failure, and gets no hint.
TEST(LogLine, AddsTheDateHintOnlyForFailuresThatMentionCertificates) {
    for (const char* message : {"[SSL: CERTIFICATE_VERIFY_FAILED] x", "bad certificate", "Certificate expired"}) {
        const ConnectionError failure(message);
        const std::string line = log_line("t", "c", &failure, "");
        // The extra text is empty here, so the hint must be the last thing on the line.
        EXPECT_EQ(line.substr(line.size() - HINT.size()), HINT) << message;
    }
    const ConnectionError plain("connection refused");
    EXPECT_EQ(log_line("t", "c", &plain, "").find("DICA"), std::string::npos);
    EXPECT_EQ(log_line("t", "c", nullptr, "certificate").find("DICA"), std::string::npos);
}

TEST(LogLine, WritesQuestionMarksForWhatCannotBeEncoded) {
    // C3 A9 is a valid UTF-8 pair and stays. FF and FE can't occur in UTF-8, and each becomes one
    // question mark.
    EXPECT_EQ(log_line("t", "c", nullptr, "caminho \xC3\xA9 \xFF\xFE"), "t  c | caminho \xC3\xA9 ??");
}

TEST(LogLine, WritesEveryControlCharacterOfEachPartEscaped) {
    // CR LF and a forged line, ESC with a terminal sequence, DEL and TAB.
    const std::string hostile = "a\r\n2026-01-01 00:00:00  forjada\x1b[2J\x7f\tb";
    // CR, LF and TAB take their short escapes; the others become \x and two lower-case hex digits,
    // such as \x1b for ESC. Spaces and printable text stay as they are, so the forged line remains
    // readable but no longer starts a line.
    const std::string escaped = "a\\r\\n2026-01-01 00:00:00  forjada\\x1b[2J\\x7f\\tb";
    const ConnectionError hostile_failure(hostile);
    const ConnectionError plain_failure("plain");
    struct Case {
        const char* part;
        std::string contexto;
        const std::exception* exc;
        std::string extra;
        std::string line;
    };
    const Case cases[] = {
        {"context", hostile, nullptr, "", "t  " + escaped},
        {"failure text", "c", &hostile_failure, "", "t  c | ConnectionError: " + escaped},
        {"extra", "c", &plain_failure, hostile, "t  c | ConnectionError: plain | " + escaped},
        {"every part", hostile, &hostile_failure, hostile,
         "t  " + escaped + " | ConnectionError: " + escaped + " | " + escaped},
        // A failure's text ends at its first NUL; an extra text need not.
        {"the other C0 characters", "c", nullptr, std::string("\0\x01\x1f", 3), "t  c | \\x00\\x01\\x1f"},
    };
    // The name of the part is printed on a mismatch, to tell which row of the table failed.
    for (const Case& c : cases) {
        EXPECT_EQ(log_line("t", c.contexto, c.exc, c.extra), c.line) << c.part;
    }
}

// Each test gets a new folder, so no lines are left over from another. The file name is repeated
// here on purpose: a change of name in the log code makes these tests fail.
class ErrorLog : public ::testing::Test {
protected:
    [[nodiscard]] std::filesystem::path log() const { return dir.path() / "veyra2-launcher.log"; }
    TempDir dir;
};

TEST_F(ErrorLog, AppendsCrlfLinesWithALocalTimestamp) {
    log_erro_in(dir.path(), "baixar arquivo", nullptr, "a");
    const std::runtime_error failure("boom");
    log_erro_in(dir.path(), "baixar arquivo", &failure, "b");
    const std::string text = testing::read_file(log());
    // regex_match has to cover the whole text, so it also proves that the second call appended to
    // the first line and that nothing else was written. The type name appears without its std::
    // prefix.
    EXPECT_TRUE(std::regex_match(text, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  baixar arquivo \\| a\r\n"
                                                  "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  baixar arquivo \\| "
                                                  "runtime_error: boom \\| b\r\n")))
        << text;
}

TEST_F(ErrorLog, OneCallWritesOneLineWhateverItsTextsHold) {
    const ConnectionError failure("falha\r\n2026-01-01 00:00:00  forjada\n");
    log_erro_in(dir.path(), "baixar arquivo", &failure, "https://x.test/a\rb\n");
    log_erro_in(dir.path(), "baixar arquivo", nullptr, "\n\n");
    const std::string text = testing::read_file(log());
    // Two calls give two CR and two LF, the real line ends; those inside the texts are written as
    // a backslash and a letter and don't count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    const std::size_t first_end = text.find("\r\n");
    ASSERT_NE(first_end, std::string::npos);
    EXPECT_TRUE(text.substr(0, first_end).ends_with("forjada\\n | https://x.test/a\\rb\\n")) << text;
    EXPECT_TRUE(text.ends_with("  baixar arquivo | \\n\\n\r\n")) << text;
}

// The bound itself is still allowed: a file of 65536 bytes is appended to, and one of 65537 is
// started again.
TEST_F(ErrorLog, StartsAgainOnlyWhenTheFileIsLargerThanTheBound) {
    for (const std::size_t size : {std::size_t{65536}, std::size_t{65537}}) {
        dir.write("veyra2-launcher.log", std::string(size, '.'));
        log_erro_in(dir.path(), "contexto", nullptr, "");
        const std::string text = testing::read_file(log());
        if (size == 65536) {
            EXPECT_EQ(text.substr(0, size), std::string(size, '.'));
            EXPECT_GT(text.size(), size);
        } else {
            // Neither the time nor the context holds a dot, so finding none shows that the old
            // filling is gone.
            EXPECT_EQ(text.find('.'), std::string::npos);
            // The last ten characters are the eight of "contexto" and the CR LF.
            EXPECT_EQ(text.substr(text.size() - 10), "contexto\r\n");
        }
    }
}

// log_erro_in doesn't create the folder it is given; a missing one costs the line and nothing
// more.
TEST_F(ErrorLog, AFolderThatCannotBeWrittenLeavesNoTraceAndRaisesNothing) {
    const std::filesystem::path missing = dir.path() / "no" / "such" / "folder";
    EXPECT_NO_THROW(log_erro_in(missing, "contexto", nullptr, "x"));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A launcher installed where the user may not write keeps its lines in the user's own folder, and
// only there where its own folder cannot take them.
TEST_F(ErrorLog, LinesTheProgramsFolderCannotTakeGoToTheUsersFolder) {
    const std::filesystem::path own = dir.path() / "program";
    // Not created here, so its absence after the first call proves that nothing was written to it.
    const std::filesystem::path users = dir.path() / "user" / "Veyra 2";
    std::filesystem::create_directories(own);
    log_erro_in_or(own, users, "contexto", nullptr, "gravavel");
    EXPECT_NE(testing::read_file(own / "veyra2-launcher.log").find("contexto | gravavel\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(users));

    // A folder that cannot be written: here one that is not there, which no user can write to.
    const std::filesystem::path refusing = dir.path() / "no" / "such" / "folder";
    // Unlike the program's folder, the user's folder is created when it is needed, along with its
    // missing parent.
    log_erro_in_or(refusing, users, "contexto", nullptr, "somente leitura");
    EXPECT_FALSE(std::filesystem::exists(refusing));
    EXPECT_NE(testing::read_file(users / "veyra2-launcher.log").find("contexto | somente leitura\r\n"),
              std::string::npos);
    // With no user's folder to turn to, the line is dropped without an exception.
    EXPECT_NO_THROW(log_erro_in_or(refusing, std::nullopt, "contexto", nullptr, "x"));
}

TEST_F(ErrorLog, LinesOfManyThreadsNeverInterleave) {
    std::vector<std::thread> threads;
    const std::string extra(300, 'e');
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            for (int n = 0; n < 20; ++n) log_erro_in(dir.path(), "baixar arquivo", nullptr, extra);
        });
    }
    // The threads hold `extra` by reference and write into the fixture's folder, so they must end
    // before the file is read and before either goes away.
    for (std::thread& t : threads) t.join();
    const std::string text = testing::read_file(log());
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size(); ++lines) {
        const std::size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        // The time takes 19 characters, as in "2026-10-11 14:03:07", and is skipped. The rest must
        // match exactly, so a piece of another thread's line inside it would show.
        EXPECT_EQ(text.substr(start + 19, end - start - 19), "  baixar arquivo | " + extra);
        start = end + 2;
    }
    // Eight threads of 20 lines each; a smaller count would mean lost lines.
    EXPECT_EQ(lines, 160U);
}

}  // namespace
}  // namespace veyra::net
