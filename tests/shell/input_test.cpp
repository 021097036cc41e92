/*
 * Drives the launcher with pointer, wheel and key events and checks what they set off. A press and
 * a release are looked up in launcher->_regions, and an action runs when both find the same one;
 * many tests put their own regions there instead of relying on the drawn layout. The window starts
 * at a known place so that drags have exact results. Where it matters, the frame count tells a
 * change from an event without effect.
 */
#include <gtest/gtest.h>

#include "support/action_names.hpp"
#include "support/launcher_fixture.hpp"

namespace veyra {
namespace {

using testing::LauncherTest;

class InputTest : public LauncherTest {
protected:
    void SetUp() override {
        make_launcher();
        window.move(100, 50);
    }
    // A region with its action by name.
    struct Named {
        long x0, y0, x1, y1;
        const char* action;
    };
    // Replaces the frame's regions with the given ones, as a zone drawing would.
    void regions(std::initializer_list<Named> list) {
        // The next drawn frame replaces these regions with its own, so a test that clicks again
        // after a redraw has to call this first. reg takes a width and a height, hence the
        // differences.
        screen::FrameOutput out;
        for (const Named& r : list)
            out.reg(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, testing::action_named(r.action).value());
        launcher->_regions = std::move(out.regions);
    }
    static json::Value slide(const char* title) { return json::Object{{"titulo", title}}; }
};

TEST_F(InputTest, RegionEdgesAreInclusiveAndTheLastMatchWins) {
    // Two actions standing for any two.
    const screen::Action under{screen::ActionKind::open_news, 0};
    const screen::Action over{screen::ActionKind::open_news, 1};
    const auto label = [&](std::optional<screen::Action> a) -> std::optional<std::string> {
        if (!a) return std::nullopt;
        return *a == under ? "under" : *a == over ? "over" : "?";
    };
    // The far edge is added up before the fraction is dropped: 10.9 + 30.7 = 41.6 gives 41, where
    // cutting the parts first would give 40.
    screen::FrameOutput out;
    out.reg(10.9, 20.2, 30.7, 40, under);  // truncated to (10, 20) .. (41, 60)
    out.reg(30, 30, 5, 5, over);
    launcher->_regions = std::move(out.regions);
    const struct {
        double x, y;
        std::optional<std::string> expected;
    } cases[] = {
        {10, 20, "under"},     {41, 60, "under"},      {41.5, 60, std::nullopt},
        {9, 20, std::nullopt}, {42, 60, std::nullopt}, {10, 61, std::nullopt},
        {30, 30, "over"},      {35, 35, "over"},       {36, 36, "under"},
    };
    // The pointer itself is not truncated, so 41.5 lies past the edge at 41. At (30, 30) both
    // regions match and the later one wins; (36, 36) is one past that region's edge at 35.
    for (const auto& c : cases)
        EXPECT_EQ(label(launcher->_hit(c.x, c.y)), c.expected) << c.x << "," << c.y;
}

TEST_F(InputTest, AnActionRunsOnlyWhenPressAndReleaseAgree) {
    launcher->st.news = json::Array{json::Object{{"titulo", "um"}}};
    regions({{0, 100, 50, 150, "news:0"}, {60, 100, 110, 150, "dropdown"}});
    window.press(10, 110);
    window.release(70, 110);  // another action
    window.press(10, 110);
    window.release(300, 300);  // empty space
    window.press(300, 300);
    window.release(10, 110);  // press on empty space
    EXPECT_FALSE(launcher->st.modal.has_value());
    EXPECT_FALSE(launcher->st.dropdown);

    window.click(10, 110);
    ASSERT_TRUE(launcher->st.modal.has_value());
    EXPECT_EQ(launcher->st.modal->titulo, "um");
    EXPECT_EQ(launcher->st.modal->tag, "Update");
}

TEST_F(InputTest, AFrameDrawnBetweenPressAndReleaseCancelsTheClick) {
    launcher->st.destaques = json::Array{slide("a"), slide("b")};
    regions({{0, 100, 50, 150, "carousel:0"}});
    window.press(10, 110);
    // The place stays the same but the action under it is now slide 1. The press keeps the action
    // it found, not just the point, so the release does not agree with it.
    regions({{0, 100, 50, 150, "carousel:1"}});
    window.release(10, 110);
    EXPECT_FALSE(launcher->st.modal.has_value());
}

TEST_F(InputTest, OnlyEmptyTitleBarSpaceStartsADrag) {
    regions({{0, 0, 40, 40, "close"}});
    // The bar reaches down to y = 72 inclusive: a press at 73 starts nothing, while the one at 72
    // further down does.
    window.press(500, 73);
    window.drag_to(520, 80);
    EXPECT_EQ(window.position().x, 100);

    window.release(520, 80);
    window.press(10, 10);  // a button in the bar
    window.drag_to(30, 20);
    EXPECT_EQ(window.position().x, 100);

    window.release(30, 20);
    window.press(500, 72);
    window.drag_to(530, 82);  // pointer moved by (30, 10) on screen
    EXPECT_EQ(window.position().x, 130);
    EXPECT_EQ(window.position().y, 60);
    window.release(500, 72);
    window.drag_to(600, 90);
    EXPECT_EQ(window.position().x, 130);
}

TEST_F(InputTest, TheCursorIsAHandOverActionsButNotOverTheListPanel) {
    regions({{0, 0, 10, 10, "play"}, {20, 0, 30, 10, "dropkeep"}});
    window.move_pointer(5, 5);
    EXPECT_EQ(window.cursor(), ui::Cursor::Hand);
    window.move_pointer(25, 5);
    EXPECT_EQ(window.cursor(), ui::Cursor::Arrow);
    window.move_pointer(50, 50);
    EXPECT_EQ(window.cursor(), ui::Cursor::Arrow);
}

TEST_F(InputTest, EscapeClosesOverlaysAndDrawsOnlyWhenSomethingWasOpen) {
    std::size_t frames = window.frames_shown();
    window.key(ui::Key::Escape);
    EXPECT_EQ(window.frames_shown(), frames);

    launcher->st.dropdown = true;
    window.key(ui::Key::Escape);
    EXPECT_FALSE(launcher->st.dropdown);
    EXPECT_EQ(window.frames_shown(), ++frames);

    launcher->_open_modal(slide("x"));
    // Opening an article draws a frame by itself, which the count has to follow. The play button
    // is an item of its own in the window, so its visibility is checked apart from the frame.
    ++frames;
    EXPECT_EQ(window.button_visibility(), ui::Visibility::Hidden);
    window.key(ui::Key::Escape);
    EXPECT_FALSE(launcher->st.modal.has_value());
    EXPECT_EQ(window.button_visibility(), ui::Visibility::Shown);
    EXPECT_EQ(window.frames_shown(), ++frames);
}

TEST_F(InputTest, ArrowsWrapAroundTheSlides) {
    launcher->st.destaques = json::Array{slide("a"), slide("b"), slide("c")};
    const auto arrow = [this](int x) {
        regions({{0, 0, 10, 10, "cprev"}, {20, 0, 30, 10, "cnext"}});
        window.click(x, 5);
    };
    // From slide 0 back to 2, then on to 0 and 1.
    arrow(5);
    EXPECT_EQ(launcher->st.carousel, 2);
    arrow(25);
    arrow(25);
    EXPECT_EQ(launcher->st.carousel, 1);
}

TEST_F(InputTest, IndexesPastTheEndDoNothing) {
    launcher->st.news = json::Array{slide("n")};
    launcher->st.streams = json::Array{};
    regions(
        {{0, 0, 10, 10, "news:1"}, {20, 0, 30, 10, "tw:0"}, {40, 0, 50, 10, "yt:3"}, {60, 0, 70, 10, "carousel:9"}});
    // The four misses differ: the news has one item, the streams list is empty, the videos have
    // not arrived, and without highlights the carousel has just the one news item.
    for (int x : {5, 25, 45, 65})
        window.click(x, 5);
    EXPECT_FALSE(launcher->st.modal.has_value());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(metrics.empty());
}

TEST_F(InputTest, ScrollingReachesAnOpenArticleWithinItsRange) {
    window.wheel(1);  // nothing open: nothing happens
    // No title and 24 one-line paragraphs with a trailing line feed: a view of 388 and a content
    // of 488, so the article scrolls by 100.
    std::string body;
    for (int i = 1; i <= 24; ++i)
        body += std::to_string(i) + "\n";
    launcher->_open_modal(json::Object{{"texto", body}});
    settle_article();
    ASSERT_EQ(launcher->st.modal->max_scroll, 100);
    const std::size_t frames = window.frames_shown();
    // A notch moves 60. PageDown would pass the end and stops at 100, Down changes nothing there,
    // and Up takes 40 off, back to 60. Two of the first three events change the offset, hence two
    // frames.
    window.wheel(-1);
    EXPECT_EQ(launcher->st.modal->scroll, 60);
    window.key(ui::Key::PageDown);
    EXPECT_EQ(launcher->st.modal->scroll, 100);
    window.key(ui::Key::Down);  // already at the end: no new frame
    EXPECT_EQ(window.frames_shown(), frames + 2);
    window.key(ui::Key::Up);
    EXPECT_EQ(launcher->st.modal->scroll, 60);
    window.wheel(1);
    window.key(ui::Key::PageUp);
    EXPECT_EQ(launcher->st.modal->scroll, 0);
}

TEST_F(InputTest, WindowButtonsCloseAndMinimise) {
    regions({{0, 0, 10, 10, "min"}, {20, 0, 30, 10, "close"}});
    window.click(5, 5);
    EXPECT_TRUE(window.minimised());
    // Decorations come back on when minimising, although the window starts without them.
    EXPECT_EQ(window.decorations(), ui::Decorations::On);
    EXPECT_FALSE(window.destroyed());
    window.click(25, 5);
    EXPECT_TRUE(window.destroyed());
}

TEST_F(InputTest, ListOpenAndCloseWithTheirActions) {
    regions({{0, 0, 10, 10, "dropdown"}, {20, 0, 30, 10, "dropkeep"}, {40, 0, 50, 10, "dropclose"}});
    window.click(5, 5);
    EXPECT_TRUE(launcher->st.dropdown);
    regions({{0, 0, 10, 10, "dropdown"}, {20, 0, 30, 10, "dropkeep"}, {40, 0, 50, 10, "dropclose"}});
    window.click(25, 5);
    EXPECT_TRUE(launcher->st.dropdown);
    window.click(45, 5);
    EXPECT_FALSE(launcher->st.dropdown);
}

}  // namespace
}  // namespace veyra
