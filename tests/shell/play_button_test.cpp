/*
 * Follows the play button from its frames to the image the window shows. The launcher draws 24
 * frames of a turning rim, keeps them both as images (_cta_frames) and in the window's form
 * (_ctatk), and a timer steps _cta_i through them. The tests move the window's clock by hand:
 * advance(0) lets the pending frames be made, and each CTA_TICK_MS is one step.
 */
#include <gtest/gtest.h>

#include "screen/cta_frames.hpp"
#include "screen/layout.hpp"
#include "support/launcher_fixture.hpp"

namespace veyra {
namespace {

// Sizes are compared first, so the loops never read outside the second image.
bool same_pixels(const render::Image& a, const render::Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
        }
    }
    return true;
}

class PlayButtonTest : public testing::LauncherTest {
protected:
    // Whether the window's button item shows the frame the launcher says is on show.
    bool shows_current_frame() const {
        const auto& shown = window.button_image();
        // An absent image counts as a mismatch, and at() throws if the index ever runs past the
        // frames made so far.
        return shown.has_value() && shown->argb == launcher->_ctatk.at(launcher->_cta_i).argb;
    }
};

TEST_F(PlayButtonTest, TheWindowShowsFrameZeroOverThePlayRegion) {
    Launcher& l = make_launcher();
    // Only the first frame is made before the window shows it; the others follow in short turns
    // of the event loop, the same pixels as all made at once.
    ASSERT_EQ(l._cta_frames.size(), 1u);
    EXPECT_TRUE(window.has_button_image());
    // No time passes here, so the remaining frames get made while the rim still stands at frame 0.
    window.advance(0);
    ASSERT_EQ(l._cta_frames.size(), 24u);
    ASSERT_EQ(l._ctatk.size(), 24u);
    const screen::CtaFrames all_at_once = screen::build_cta_frames(layout::CTA_W, layout::CTA_H, "ENTRAR NO JOGO");
    for (std::size_t i = 0; i < 24; ++i) {
        EXPECT_TRUE(same_pixels(l._cta_frames[i], all_at_once.frames[i])) << "frame " << i;
        EXPECT_EQ(l._ctatk[i].at(30, 8), all_at_once.frames[i].pixel(30, 8)) << "frame " << i;
    }
    EXPECT_EQ(l._cta_pad, 8);
    EXPECT_EQ(l._cta_i, 0u);
    // The frame is larger than the button by its pad, so it is placed 8 pixels left of and above
    // the play region to keep the label in place.
    EXPECT_EQ(window.button_position().x, layout::CTA.x - 8);
    EXPECT_EQ(window.button_position().y, layout::CTA.y - 8);
    EXPECT_TRUE(window.has_button_image());
    EXPECT_EQ(window.button_visibility(), ui::Visibility::Shown);
    EXPECT_EQ(l._ctatk[0].width, 222);
    EXPECT_EQ(l._ctatk[0].height, 76);
    // (111, 38) is the middle of the 222 by 76 frame, where the label is drawn rather than the
    // rim.
    EXPECT_EQ(l._ctatk[0].at(111, 38), l._cta_frames[0].pixel(111, 38));
}

TEST_F(PlayButtonTest, TheRimTurnsWithoutComposingAFrameAndPausesUnderAnArticle) {
    Launcher& l = make_launcher();
    const std::size_t frames = window.frames_shown();

    window.advance(screen::CTA_TICK_MS);
    EXPECT_EQ(l._cta_i, 1u);
    EXPECT_TRUE(shows_current_frame());
    // One step taken plus 22 gives 23, the last index of 24 frames; the next tick must wrap.
    window.advance(screen::CTA_TICK_MS * 22);
    EXPECT_EQ(l._cta_i, 23u);
    EXPECT_TRUE(shows_current_frame());
    window.advance(screen::CTA_TICK_MS);
    EXPECT_EQ(l._cta_i, 0u) << "wraps after the last frame";
    window.advance(screen::CTA_TICK_MS * 4);
    EXPECT_EQ(l._cta_i, 4u);

    // An empty article is enough, because only its presence stops the rim.
    l.st.modal = Article{};
    window.advance(screen::CTA_TICK_MS * 10);
    EXPECT_EQ(l._cta_i, 4u) << "stands still while an article is open";
    l.st.modal.reset();
    // The ten ticks missed under the article are not caught up: the index goes from 4 to 5, not to
    // 15.
    window.advance(screen::CTA_TICK_MS);
    EXPECT_EQ(l._cta_i, 5u) << "resumes where it stopped";

    EXPECT_EQ(window.frames_shown(), frames) << "the animation never recomposes the frame";
}

TEST_F(PlayButtonTest, SwitchingToEnglishRedrawsTheLabelAndRestartsTheRim) {
    Launcher& l = make_launcher();
    // A copy, because the language change replaces the frames and a reference would no longer show
    // the old label.
    const render::Image portuguese = l._cta_frames.front();
    window.advance(screen::CTA_TICK_MS * 3);
    ASSERT_EQ(l._cta_i, 3u);

    l._cycle_lang();
    ASSERT_EQ(l.lang, "en");
    EXPECT_EQ(l._cta_i, 0u);
    // The first English frame is already in the window here, before the event loop turns again to
    // make the rest.
    EXPECT_TRUE(shows_current_frame());
    window.advance(0);
    ASSERT_EQ(l._cta_frames.size(), 24u);
    const screen::CtaFrames english = screen::build_cta_frames(layout::CTA_W, layout::CTA_H, "ENTER GAME");
    EXPECT_TRUE(same_pixels(l._cta_frames.front(), english.frames.front()));
    // Guards the comparison itself: it would prove little if both labels gave the same pixels.
    EXPECT_FALSE(same_pixels(l._cta_frames.front(), portuguese));
    EXPECT_EQ(l._ctatk.front().at(111, 38), english.frames.front().pixel(111, 38));

    // A second timer left over from before the change would move the index to 2 here.
    window.advance(screen::CTA_TICK_MS);
    EXPECT_EQ(l._cta_i, 1u) << "one timer still drives the rim";
    // One step plus 23 makes a full round of 24, so the restarted rim wraps where the first one
    // did.
    window.advance(screen::CTA_TICK_MS * 23);
    EXPECT_EQ(l._cta_i, 0u);
}

}  // namespace
}  // namespace veyra
