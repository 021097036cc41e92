// The zones' inputs held by a test: the screen state, the language, the art and pictures, and the
// caches and output of the frames drawn, from which `view()` makes the read-only view the zones
// draw from.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "screen/article_layout.hpp"
#include "screen/frame_output.hpp"
#include "screen/screen_state.hpp"
#include "screen/view.hpp"
#include "screen/zones.hpp"

namespace veyra::testing {

class ViewTest : public ::testing::Test {
protected:
    // What the launcher loads when its window is built: the shield, the social icons and the art
    // layers of the assets folder.
    void load_assets();

    [[nodiscard]] screen::View view() const;
    // The frame at the window's size, its regions and asks in `out`.
    render::Image compose();
    // The name of the action of the last region of `out` that holds (x, y).
    [[nodiscard]] std::optional<std::string> hit(double x, double y) const;

    ScreenState st;
    std::string lang = "pt";
    std::shared_ptr<const render::Image> fundo;
    std::shared_ptr<const render::Image> hero_arte;
    std::shared_ptr<const render::Image> shield;
    screen::SocialIcons social_icons;
    screen::Thumbnails thumbs;
    std::shared_ptr<const screen::MeasuredBody> article_body;
    // A test that changes the state between two frames bumps what it changed, as the launcher does.
    screen::Versions versions;
    screen::ZoneCaches caches;
    screen::FrameOutput out;
};

}  // namespace veyra::testing
