/*
 * Checks that window, frame, play button and clicks follow the display's scale while the layout
 * stays in logical pixels. make_at sets the scale on the headless window, builds the launcher and
 * brings it to the point where the play button works. The regions of the frame on show are
 * logical, so a click takes a region's centre through ui::to_window_pixels before it reaches the
 * window. expect_sized_for serves both a start at a given scale and a change on a running
 * launcher.
 */
#include <gtest/gtest.h>

#include "screen/cta_frames.hpp"
#include "screen/layout.hpp"
#include "screen/window_frame.hpp"
#include "support/action_names.hpp"
#include "support/launcher_fixture.hpp"
#include "ui/display_scale.hpp"

namespace veyra {
namespace {

using testing::LauncherTest;

class DisplayScaleTest : public LauncherTest {
protected:
    // The launcher on a display of `scale`, with news to click and the update done.
    void make_at(double scale) {
        window.change_display_scale(scale);
        make_launcher();
        launcher->st.news = json::Array{json::Object{{"titulo", "um"}}, json::Object{{"titulo", "dois"}}};
        launcher->_state_changed();
        launcher->render();
        // The post just queues the message; one drain interval on the virtual clock lets the
        // launcher take it and become ready.
        launcher->q->post(UpdateReady{"ABRIR JOGO"});
        window.advance(DRAIN_MS);
    }
    // The centre of the region of `name` in the frame on show, in logical pixels.
    [[nodiscard]] ui::Point logical_centre_of(std::string_view name) const {
        const screen::Action wanted = testing::action_named(name).value();
        for (const screen::HitRegion& r : launcher->_regions) {
            if (r.action == wanted) return {static_cast<int>((r.x0 + r.x1) / 2), static_cast<int>((r.y0 + r.y1) / 2)};
        }
        ADD_FAILURE() << "no region " << name;
        return {};
    }
    // The same in window pixels.
    [[nodiscard]] ui::Point centre_of(std::string_view name) const {
        const ui::Point at = logical_centre_of(name);
        return {ui::to_window_pixels(at.x, launcher->_scale), ui::to_window_pixels(at.y, launcher->_scale)};
    }
    // The window, its frame and the play button's item, all in window pixels at `scale`.
    void expect_sized_for(double scale) {
        // With the 1000 by 668 layout this expects 1250 by 835 at 1.25 and 1500 by 1002 at 1.5.
        const ui::Size size = ui::to_window_pixels({layout::W, layout::H}, scale);
        EXPECT_EQ(window.window_size().width, size.width) << scale;
        EXPECT_EQ(window.window_size().height, size.height) << scale;
        ASSERT_TRUE(window.last_frame().has_value());
        EXPECT_EQ(window.last_frame()->width, size.width) << scale;
        EXPECT_EQ(window.last_frame()->height, size.height) << scale;
        const int pad = screen::CTA_FRAME_PAD;
        EXPECT_EQ(window.button_position().x, ui::to_window_pixels(layout::CTA.x - pad, scale)) << scale;
        EXPECT_EQ(window.button_position().y, ui::to_window_pixels(layout::CTA.y - pad, scale)) << scale;
        ASSERT_TRUE(window.button_image().has_value());
        // The width is the distance between the two converted edges. Converting the width by
        // itself could round differently and miss by a pixel at a scale such as 1.25.
        EXPECT_EQ(window.button_image()->width, ui::to_window_pixels(layout::CTA.x - pad + layout::CTA_W + 2 * pad, scale) -
                                                    ui::to_window_pixels(layout::CTA.x - pad, scale))
            << scale;
        for (const render::Image& frame : launcher->_cta_frames) {
            EXPECT_EQ(frame.width(), window.button_image()->width) << scale;
            EXPECT_EQ(frame.height(), window.button_image()->height) << scale;
        }
        EXPECT_EQ(window.frames_at_wrong_size(), 0u) << scale;
    }
};

TEST_F(DisplayScaleTest, ClicksOnPlayANewsItemAndTheLanguageHitAtEveryScale) {
    for (const double scale : {1.25, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        make_at(scale);
        expect_sized_for(scale);

        const ui::Point lang = centre_of("lang");
        window.click(lang.x, lang.y);
        EXPECT_EQ(launcher->lang, "en");

        const ui::Point news = centre_of("news:1");
        window.click(news.x, news.y);
        ASSERT_TRUE(launcher->st.modal.has_value());
        window.key(ui::Key::Escape);
        EXPECT_FALSE(launcher->st.modal.has_value());

        const ui::Point play = centre_of("play");
        // No client is installed in this test, so the not-found status is the proof that the click
        // reached the play action.
        window.click(play.x, play.y);
        EXPECT_EQ(launcher->st.status, "Veyra 2 Client.exe nao encontrado.");

        // The logical point given as window pixels lands elsewhere: the conversion is what hit.
        launcher->st.status.clear();
        // At 2.0, window pixel (800, 620) is logical (400, 310), far from the button that holds
        // (800, 620) at scale 1. Clearing the status first keeps the earlier message from passing
        // for a hit.
        const ui::Point unscaled = logical_centre_of("play");
        window.click(unscaled.x, unscaled.y);
        EXPECT_NE(launcher->st.status, "Veyra 2 Client.exe nao encontrado.");

        // The path is asked for while the launcher still exists. Removing the file undoes the
        // saved switch to English, so the next round's click leads to "en" again; the launcher
        // goes before the window it was built on is replaced.
        const std::filesystem::path lang_file = launcher->_lang_file();
        launcher.reset();
        std::filesystem::remove(lang_file);
        window = ui::HeadlessWindow();
    }
}

TEST_F(DisplayScaleTest, TheTitleBarDragsTheWindowInScreenPixels) {
    make_at(1.5);
    const ui::Point before = window.position();
    // Logical (300, 40) is bare title bar; at 1.5 it is window pixel (450, 60).
    window.press(450, 60);
    window.drag_to(450 + 120, 60 + 30);
    window.release(450 + 120, 60 + 30);
    // The move is not converted: 120 and 30 screen pixels stay 120 and 30, where dividing by 1.5
    // would give 80 and 20.
    EXPECT_EQ(window.position().x, before.x + 120);
    EXPECT_EQ(window.position().y, before.y + 30);
}

TEST_F(DisplayScaleTest, AMonitorOfAnotherScaleResizesEverythingWithNoFrameAtTheWrongSize) {
    make_at(1.0);
    const ui::Point corner = window.position();
    const std::size_t frames = window.frames_shown();
    // The list ends at 1.0 because the last check below repeats that scale.
    for (const double scale : {1.5, 2.0, 1.25, 1.0}) {
        window.change_display_scale(scale);
        expect_sized_for(scale);
        EXPECT_EQ(window.position().x, corner.x) << scale;
        EXPECT_EQ(window.position().y, corner.y) << scale;
        const ui::Point lang = centre_of("lang");
        const std::string before = launcher->lang;
        window.click(lang.x, lang.y);
        EXPECT_NE(launcher->lang, before) << scale;
    }
    EXPECT_GT(window.frames_shown(), frames);
    // The same scale again changes nothing and draws nothing.
    const std::size_t settled = window.frames_shown();
    window.change_display_scale(1.0);
    EXPECT_EQ(window.frames_shown(), settled);
}

TEST_F(DisplayScaleTest, AtTwiceTheSizeTheDrawnSurfaceIsShownWithoutReduction) {
    make_at(2.0);
    const screen::FrameFitCounts before = screen::frame_fit_counts();
    launcher->render();
    launcher->render();
    const screen::FrameFitCounts after = screen::frame_fit_counts();
    EXPECT_EQ(after.as_drawn, before.as_drawn + 2);
    EXPECT_EQ(after.reduced, before.reduced);
    EXPECT_EQ(after.enlarged, before.enlarged);

    // The drawn surface is twice the logical size, 2000 by 1336. Showing it at 1.5 takes a
    // reduction to 1500 by 1002, and at 3.0 an enlargement to 3000 by 2004; either change of scale
    // draws one frame.
    window.change_display_scale(1.5);
    const screen::FrameFitCounts reduced = screen::frame_fit_counts();
    EXPECT_EQ(reduced.reduced, after.reduced + 1);
    window.change_display_scale(3.0);
    expect_sized_for(3.0);
    EXPECT_EQ(screen::frame_fit_counts().enlarged, reduced.enlarged + 1);
}

}  // namespace
}  // namespace veyra
