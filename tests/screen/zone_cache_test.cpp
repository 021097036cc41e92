#include "screen/zone_cache.hpp"

#include <gtest/gtest.h>

#include "render/window_pixels.hpp"
#include "support/view_fixture.hpp"

namespace veyra {
namespace {

using Part = screen::ViewParts::Part;
using Key = screen::ViewParts::Key;

class ZoneStripTest : public testing::ViewTest {
protected:
    // The frame, and the frame drawn anew with no strip kept.
    std::vector<std::uint32_t> frame() { return render::to_window_pixels(compose()).argb; }
    std::vector<std::uint32_t> fresh_frame() {
        caches.strips.forget();
        return frame();
    }
};

TEST_F(ZoneStripTest, APartViewsKeyIsTheVersionOfEveryPartItTook) {
    versions = {.language = 3, .status = 5, .online = 7, .overlays = 11, .art = 13};
    const screen::View v = view();
    screen::ViewParts bar(v);
    (void)screen::titlebar_view(bar);
    EXPECT_EQ(bar.key(),
              (Key{{Part::language, 3}, {Part::online, 7}, {Part::overlays, 11}, {Part::art, 13}, {Part::art, 13}}));
    screen::ViewParts footer(v);
    (void)screen::footer_view(footer);
    EXPECT_EQ(footer.key(),
              (Key{{Part::language, 3}, {Part::status, 5}, {Part::status, 5}, {Part::art, 13}, {Part::art, 13}}));
}

TEST_F(ZoneStripTest, AStripIsDrawnAgainOnlyWhenAVersionItReadMoves) {
    (void)frame();
    // The status changes with its version: the footer follows.
    st.status = "Baixando arquivos...";
    st.progress = 40;
    ++versions.status;
    const auto moved = frame();
    EXPECT_EQ(moved, fresh_frame());

    // A change that only the world feed's version names leaves the footer's strip as it was: the
    // footer does not read the feed, so its key holds no such version.
    st.status = "Outro texto";
    ++versions.online;
    EXPECT_EQ(frame(), moved);
    EXPECT_NE(fresh_frame(), moved);
}

}  // namespace
}  // namespace veyra
