/*
 * Loads the art into the fixture's members once, then makes a fresh view over them for each frame.
 * Composing fills `out`, and hit-testing reads the regions left there, so a test composes before
 * it asks what lies at a point.
 */
#include "support/view_fixture.hpp"

#include <chrono>
#include <exception>

#include "platform/paths.hpp"
#include "render/decode.hpp"
#include "screen/background_art.hpp"
#include "screen/socials.hpp"
#include "shell/localization.hpp"

namespace veyra::testing {

void ViewTest::load_assets() {
    // A shield that cannot be read or decoded becomes a null pointer, and loading goes on with the
    // icons and the art.
    try {
        shield = std::make_shared<const render::Image>(render::decode_image_file(asset({"shield.png"})));
    } catch (const std::exception&) {
        shield = nullptr;
    }
    social_icons = screen::load_social_icons();
    screen::ShownArt art = screen::take_shown_art();
    fundo = std::move(art.fundo);
    hero_arte = std::move(art.hero_arte);
}

screen::View ViewTest::view() const {
    // `article_body` goes in as a raw pointer, so the fixture's own must stay in place while the
    // view is used.
    return screen::View{
        .st = st,
        .lang = lang,
        .translate = &tr,
        .fundo = fundo,
        .hero_arte = hero_arte,
        .shield = shield,
        .social_icons = social_icons,
        .thumbs = thumbs,
        .article_body = article_body.get(),
        .now = std::chrono::system_clock::now(),
        .versions = versions,
    };
}

render::Image ViewTest::compose() {
    return screen::compose(view(), caches, out);
}

std::optional<std::string> ViewTest::hit(double x, double y) const {
    const std::optional<screen::Action> action = screen::hit(out.regions, x, y);
    if (!action) return std::nullopt;
    return screen::action_name(*action);
}

}  // namespace veyra::testing
