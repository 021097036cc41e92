/*
 * Performs card and button actions on a launcher and compares two lists, metrics and opened, with
 * the expected entries in order. The stream and video tests put raw JSON into the launcher's state
 * first, because an action carries only an index into it. The last test asks the address check
 * directly, with no launcher.
 */
#include "feeds/links.hpp"

#include <gtest/gtest.h>

#include "net/site_url.hpp"
#include "support/action_names.hpp"
#include "support/launcher_fixture.hpp"

namespace veyra {
namespace {

using testing::LauncherTest;

class LinkActionTest : public LauncherTest {
protected:
    void SetUp() override { make_launcher(); }
    // value() throws for a name that action_named does not know, so a misspelt action fails the
    // test instead of passing silently.
    void perform(const std::string& action) { launcher->_perform(testing::action_named(action).value()); }
};

TEST_F(LinkActionTest, StreamCardsPostTheMetricThenOpenTheBestAddress) {
    // Each entry lacks something else: a login, nothing but a url, a login's spare url, every
    // field, and finally the object itself.
    launcher->st.streams = json::Array{
        json::Object{{"display", "Dona"}},
        json::Object{{"login", "lobo"}, {"display", "Lobo"}},
        json::Object{{"login", "x"}, {"url", "https://127.0.0.1/live"}},
        json::Object{},
        json::Value("not an object"),
    };
    for (int i = 0; i < 5; ++i)
        perform("tw:" + std::to_string(i));
    // The login wins over the display name ("lobo", not "Lobo"), the display name stands in for a
    // missing login, and "?" for both.
    const std::vector<std::pair<std::string, std::string>> expected_metrics{
        {"twitch", "Dona"}, {"twitch", "lobo"}, {"twitch", "x"}, {"twitch", "?"}, {"twitch", "?"}};
    EXPECT_EQ(metrics, expected_metrics);
    // The entry's own url comes first, then the channel made from the login, then the front page.
    // A display name never makes an address, so "Dona" opens the front page.
    const std::vector<std::string> expected_opened{"https://www.twitch.tv/", "https://www.twitch.tv/lobo",
                                                   "https://127.0.0.1/live", "https://www.twitch.tv/",
                                                   "https://www.twitch.tv/"};
    EXPECT_EQ(opened, expected_opened);
}

TEST_F(LinkActionTest, VideoCardsFallBackToTheChannelLink) {
    // The second canal is a number, which counts as no name at all, and the entry has no url.
    launcher->st.youtube =
        json::Array{json::Object{{"canal", "Canal A"}, {"url", "https://127.0.0.1/v"}}, json::Object{{"canal", 5}}};
    perform("yt:0");
    perform("yt:1");
    EXPECT_EQ(metrics, (std::vector<std::pair<std::string, std::string>>{{"youtube", "Canal A"}, {"youtube", "?"}}));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://127.0.0.1/v", links::link_for("youtube")}));
}

TEST_F(LinkActionTest, SocialButtonsOpenTheirLinkAndOnlyTwitchCounts) {
    perform("soc:twitch");
    perform("soc:discord");
    perform("soc:site");
    EXPECT_EQ(metrics, (std::vector<std::pair<std::string, std::string>>{{"twitch", "social"}}));
    EXPECT_EQ(opened, (std::vector<std::string>{links::link_for("twitch"), links::link_for("discord"),
                                                std::string(SITE_URL) + "/"}));
}

TEST_F(LinkActionTest, OnlyWebAddressesReachTheBrowser) {
    // Every entry has a login, so a refused url is seen to open nothing rather than fall back to
    // the channel address.
    launcher->st.streams = json::Array{
        json::Object{{"login", "a"}, {"url", "file:///etc/passwd"}},
        json::Object{{"login", "b"}, {"url", "HTTPS://127.0.0.1/ok"}},
        json::Object{{"login", "c"}, {"url", "javascript:alert(1)"}},
        json::Object{{"login", "d"}, {"url", "C:\\Windows\\system32\\calc.exe"}},
    };
    for (int i = 0; i < 4; ++i)
        perform("tw:" + std::to_string(i));
    // The scheme is matched without regard to case, and the address is passed on as written.
    EXPECT_EQ(opened, (std::vector<std::string>{"HTTPS://127.0.0.1/ok"}));
    EXPECT_EQ(metrics.size(), 4u);  // the metric does not depend on the address
}

TEST(WebAddress, RecognisesOnlyHttpSchemes) {
    EXPECT_TRUE(links::is_web_address("http://a"));
    EXPECT_TRUE(links::is_web_address("hTTp://a"));
    // Starting with the letters "http" is not enough, and neither is an address that leaves its
    // scheme out.
    EXPECT_FALSE(links::is_web_address("httpx://a"));
    EXPECT_FALSE(links::is_web_address("mailto:a@b"));
    EXPECT_FALSE(links::is_web_address("//host/path"));
    EXPECT_FALSE(links::is_web_address(""));
}

}  // namespace
}  // namespace veyra
