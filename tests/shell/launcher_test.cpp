/*
 * Builds the launcher on a headless window and checks what it starts with: place, size, icon,
 * first frame, state and armed timers. The timer tests then move the virtual clock and see the
 * carousel and the card pages turn and wrap. Two tests stand apart from the fixture and set their
 * own environment: the choice of carousel slides and the folder that client_root gives.
 */
#include <gtest/gtest.h>

#include "platform/paths.hpp"
#include "screen/layout.hpp"
#include "support/launcher_fixture.hpp"

namespace veyra {
namespace {

using testing::LauncherTest;

TEST_F(LauncherTest, TheWindowIsBorderlessAndSitsAThirdDown) {
    make_launcher();
    EXPECT_EQ(window.decorations(), ui::Decorations::Off);
    EXPECT_EQ(window.window_size().width, 1000);
    EXPECT_EQ(window.window_size().height, 668);
    // For the 1920 by 1080 screen this gives 460 across and 412 / 3 = 137 down.
    EXPECT_EQ(window.position().x, (1920 - 1000) / 2);
    EXPECT_EQ(window.position().y, (1080 - 668) / 3);
    EXPECT_EQ(window.background(), 0x080d12u);
    // The play button's frames hold an 8-pixel margin for its shadow around the button.
    EXPECT_EQ(window.button_position().x, layout::CTA.x - 8);
    EXPECT_EQ(window.button_position().y, layout::CTA.y - 8);
    ASSERT_TRUE(window.last_frame().has_value());
    EXPECT_EQ(window.last_frame()->width, 1000);
    EXPECT_EQ(window.last_frame()->height, 668);
    // Construction drew a frame and cleared the flag, so a first drain without messages draws
    // nothing.
    EXPECT_FALSE(launcher->_dirty);
    EXPECT_EQ(window.title(), "");  // the title belongs to the program's entry, not the launcher
}

TEST_F(LauncherTest, TheShieldIsTheWindowIcon) {
    // Checked first so that a missing asset shows up as that, not as a window without an icon.
    ASSERT_TRUE(std::filesystem::exists(asset({"shield.png"})));
    make_launcher();
    EXPECT_TRUE(window.has_icon());
    ASSERT_NE(launcher->_shield, nullptr);
    EXPECT_EQ(launcher->_shield->width(), 256);
}

TEST_F(LauncherTest, ASmallScreenPlacesTheWindowAboveAndLeftOfTheOrigin) {
    // The screen is swapped before the launcher exists because the placement happens during
    // construction.
    window = ui::HeadlessWindow(ui::Size{800, 600});
    make_launcher();
    EXPECT_EQ(window.position().x, -100);
    // (600 - 668) / 3 is -22.67; plain integer division would cut it to -22, while the launcher
    // rounds down.
    EXPECT_EQ(window.position().y, -23);  // -68 / 3 rounded down
}

// The window appears once, and already as the player is meant to see it: borderless, at its
// place and size, with its icon and a drawn frame; no later step hides and shows it again.
TEST_F(LauncherTest, TheWindowIsShownOnceAlreadyBorderlessAtItsPlaceWithAFrame) {
    window = ui::HeadlessWindow(ui::Size{1920, 1080});
    make_launcher();
    ASSERT_TRUE(window.first_show().has_value());
    const ui::HeadlessWindow::FirstShow& first = *window.first_show();
    EXPECT_EQ(first.decorations, ui::Decorations::Off);
    EXPECT_EQ(first.position.x, 460);
    EXPECT_EQ(first.position.y, 137);
    EXPECT_EQ(first.size.width, 1000);
    EXPECT_EQ(first.size.height, 668);
    EXPECT_TRUE(first.had_icon);
    EXPECT_GE(first.frames_before, 1u);
    window.advance(5'000);
    EXPECT_EQ(window.shows(), 1u);
    EXPECT_FALSE(window.withdrawn());
}

TEST_F(LauncherTest, StartsWithTheDocumentedState) {
    make_launcher();
    const ScreenState& st = launcher->st;
    EXPECT_EQ(st.status, "Verificando arquivos...");
    EXPECT_EQ(st.progress, 0.0);
    EXPECT_FALSE(st.news || st.destaques || st.streams || st.youtube || st.online || st.modal);
    EXPECT_FALSE(st.dropdown);
    EXPECT_FALSE(launcher->ready);
    EXPECT_FALSE(launcher->launched);
    EXPECT_EQ(launcher->root, client.path());
}

TEST_F(LauncherTest, TimersRearmThemselves) {
    make_launcher();
    // drain, carousel, cards, play button, and the making of the play button's other frames
    EXPECT_EQ(window.pending_timers(), 5u);
    // The frame-making timer is done within 30 ms and is not armed again. The other four have to
    // re-arm once whenever they fire: over a minute the cards' timer fires six times, and a lost
    // or doubled timer would change the count.
    window.advance(30);
    EXPECT_EQ(window.pending_timers(), 4u);
    window.advance(60'000);
    EXPECT_EQ(window.pending_timers(), 4u);
}

TEST_F(LauncherTest, TheCarouselAdvancesOnlyWithSeveralSlides) {
    make_launcher();
    const std::size_t frames = window.frames_shown();
    // Without feeds the carousel holds the welcome slide alone, so its 30 seconds pass with no
    // turn and no frame.
    window.advance(30'000);
    EXPECT_EQ(launcher->st.carousel, 0);
    EXPECT_EQ(window.frames_shown(), frames);
    launcher->st.destaques = json::Array{json::Object{}, json::Object{}};
    window.advance(30'000);
    EXPECT_EQ(launcher->st.carousel, 1);
    window.advance(30'000);
    EXPECT_EQ(launcher->st.carousel, 0);
}

TEST_F(LauncherTest, CardPagesTurnTogetherAndWrap) {
    make_launcher();
    launcher->st.streams = json::Array(5, json::Object{});   // 3 pages of two
    launcher->st.youtube = json::Array(3, json::Object{});   // 2 columns beside streams: 2 pages
    const int expected_tw[] = {1, 2, 0, 1};
    const int expected_yt[] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        window.advance(10'000);
        EXPECT_EQ(launcher->st.tw_page, expected_tw[i]);
        EXPECT_EQ(launcher->st.yt_page, expected_yt[i]);
    }
    // An empty list counts as no streams, so the videos get four columns; a single page wraps to
    // itself and the number stays 0.
    launcher->st.streams = json::Array{};
    launcher->st.yt_page = 0;
    window.advance(10'000);  // four columns now hold all three videos
    EXPECT_EQ(launcher->st.yt_page, 0);
}

TEST(CarouselSlides, ComeFromHighlightsThenMarkedNewsThenTheFirstThree) {
    testing::TempDir dir;
    testing::ScopedEnv root("MERIDAX_CLIENT_ROOT", dir.path().string());
    ui::HeadlessWindow window;
    Launcher l(window, LauncherServices{});
    const auto titled = [](const char* t, bool marked = false) {
        return json::Value(json::Object{{"titulo", t}, {"destaque", marked}});
    };
    const auto titles = [&] {
        std::string out;
        for (const json::Value& s : l._carousel_slides()) out += s.text("titulo") + ";";
        return out;
    };
    EXPECT_EQ(titles(), "Bem-vindo ao Veyra 2;");
    l.st.news = json::Array{titled("a"), titled("b"), titled("c"), titled("d")};
    EXPECT_EQ(titles(), "a;b;c;");
    // Marked items push the unmarked ones out altogether, even if fewer than three remain.
    l.st.news = json::Array{titled("a"), titled("b", true), titled("c"), titled("d", true)};
    EXPECT_EQ(titles(), "b;d;");
    // An empty highlights list falls back to the news like an absent one.
    l.st.destaques = json::Array{};
    EXPECT_EQ(titles(), "b;d;");
    l.st.destaques = json::Array{titled("h")};
    EXPECT_EQ(titles(), "h;");
}

TEST(ClientRoot, FollowsTheEnvironmentThenTheRunKind) {
    {
        // A set value is taken as it is, relative and without a check that the folder exists.
        testing::ScopedEnv set("MERIDAX_CLIENT_ROOT", "relative/not-there");
        EXPECT_EQ(client_root(), std::filesystem::path("relative/not-there"));
    }
    // An empty value counts as unset, and a development run then falls back to HERE().
    testing::ScopedEnv empty("MERIDAX_CLIENT_ROOT", "");
    ASSERT_EQ(run_kind(), RunKind::Development);  // the test binary runs from the build tree
    EXPECT_EQ(client_root(), HERE());
    EXPECT_EQ(asset({"social", "twitch.png"}), HERE() / "assets" / "social" / "twitch.png");
    EXPECT_EQ(SOCIAL(), HERE() / "assets" / "social");
}

}  // namespace
}  // namespace veyra
