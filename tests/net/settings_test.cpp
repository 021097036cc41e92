/*
 * Checks how service addresses are chosen and how the user agent string is built. The endpoint
 * tests go through one helper that answers read_endpoints from a map instead of the process
 * environment, so variables set on the machine cannot change the outcome. A name missing from the
 * map must leave the default built on the site address, while a present one replaces it. The user
 * agent test walks a table of run kind, program name and expected text.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "net/endpoints.hpp"
#include "net/version.hpp"

namespace veyra::net {
namespace {

// Absent and empty are different answers here: a missing name gives nullopt, an empty entry gives
// an empty string. The lookup borrows the map, so it is valid only during this call.
Endpoints endpoints_with(std::map<std::string, std::string, std::less<>> variables) {
    return read_endpoints("https://site.test", [&variables](std::string_view name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        if (it == variables.end()) return std::nullopt;
        return it->second;
    });
}

TEST(Endpoints, DefaultToTheSiteAddressAndTheirPaths) {
    const Endpoints e = endpoints_with({});
    EXPECT_EQ(e.updater, "https://site.test/updater.php");
    EXPECT_EQ(e.news, "https://site.test/noticias.php");
    EXPECT_EQ(e.report, "https://site.test/client-error-report");
    EXPECT_EQ(e.launcher_info, "https://site.test/templates/veyra2/launcher.json");
    EXPECT_EQ(e.assinatura, "https://site.test/templates/veyra2/assinatura.json");
    EXPECT_EQ(e.destaques, "https://site.test/destaques");
    EXPECT_EQ(e.parceiros, "https://site.test/parceiros-live");
    EXPECT_EQ(e.youtube, "https://site.test/youtube");
    EXPECT_EQ(e.online, "https://site.test/status");
    EXPECT_EQ(e.metrica, "https://site.test/metrica-clique");
}

TEST(Endpoints, APresentVariableWinsEvenWhenEmpty) {
    const Endpoints e = endpoints_with({{"MERIDAX_UPDATER_URL", "http://127.0.0.1:9/u"}, {"MERIDAX_NEWS_URL", ""}});
    EXPECT_EQ(e.updater, "http://127.0.0.1:9/u");
    EXPECT_EQ(e.news, "");
    EXPECT_EQ(e.online, "https://site.test/status");
}

// This variable has no _URL suffix, unlike MERIDAX_UPDATER_URL; the suffixed spelling is ignored
// and the default stays.
TEST(Endpoints, LauncherInformationIsReadWithoutTheUrlEnding) {
    EXPECT_EQ(endpoints_with({{"MERIDAX_LAUNCHER_INFO", "https://x.test/l.json"}}).launcher_info,
              "https://x.test/l.json");
    EXPECT_EQ(endpoints_with({{"MERIDAX_LAUNCHER_INFO_URL", "https://x.test/l.json"}}).launcher_info,
              "https://site.test/templates/veyra2/launcher.json");
}

TEST(UserAgent, NamesTheRunningProgram) {
    struct Case {
        RunKind kind;
        std::string name;
        std::string agent;
    };
    // Development ignores the name and says "dev"; a packaged name holding the non-ASCII bytes C3
    // A9 is replaced by "exe".
    const Case cases[] = {
        {RunKind::Packaged, "Veyra 2.exe", "Veyra2-Launcher/2026-10-11.1 (Veyra 2.exe; +https://s.test)"},
        {RunKind::Development, "veyra2-launcher", "Veyra2-Launcher/2026-10-11.1 (dev; +https://s.test)"},
        {RunKind::Packaged, "Veyra 2 \xC3\xA9.exe", "Veyra2-Launcher/2026-10-11.1 (exe; +https://s.test)"},
    };
    for (const Case& c : cases) EXPECT_EQ(user_agent_for(c.kind, c.name, "https://s.test"), c.agent);
}

}  // namespace
}  // namespace veyra::net
