/*
 * Checks the contents of a failure report without sending one: the number made from the version
 * text, the exact JSON written, and the cutting of long texts.
 */
#include "net/failure_report.hpp"

#include <gtest/gtest.h>

#include "base/json_text.hpp"

namespace veyra::net {
namespace {

TEST(FailureReport, VersionIsTheFirstNineDigits) {
    EXPECT_EQ(version_digits("2026-10-11.1"), 202610111);
    // The digits are 2026101112; the tenth is dropped, so this gives the same number as the line
    // above.
    EXPECT_EQ(version_digits("2026-10-11.12"), 202610111);
    EXPECT_EQ(version_digits("v1.2"), 12);
    EXPECT_EQ(version_digits("beta"), 0);
}

TEST(FailureReport, PayloadHasTheFiveMembersInOrder) {
    EXPECT_EQ(json::write(report_payload("download falhou", "Linux 6.1")),
              R"({"message": "[launcher 2026-10-11.1] download falhou", "level": "launcher", )"
              R"("version": 202610111, "player": "", "os": "Linux 6.1"})");
}

TEST(FailureReport, CutsTheMessageAndTheSystemByCharacters) {
    std::string message;
    for (int i = 0; i < 1500; ++i) message += "\xC3\xA7";  // 3000 characters of "ç"
    const json::Value payload = report_payload(message + message, std::string(100, 'o'));
    const std::string cut = payload.text("message");
    EXPECT_EQ(cut.substr(0, 24), "[launcher 2026-10-11.1] ");
    // Each "ç" is two bytes, so the 1876 left after the prefix make 3752 bytes, 3776 in all.
    EXPECT_EQ(cut.size(), 24U + (1900U - 24U) * 2U);  // 1900 characters, the prefix included
    EXPECT_EQ(payload.text("os"), std::string(60, 'o'));
}

}  // namespace
}  // namespace veyra::net
