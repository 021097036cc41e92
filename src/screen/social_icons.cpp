// The social buttons' icon files, read once when the window is built. A key whose file is missing
// or unreadable keeps its drawn glyph.
#include <exception>
#include <string>

#include "platform/paths.hpp"
#include "render/decode.hpp"
#include "render/resample.hpp"
#include "screen/socials.hpp"
#include "screen/view.hpp"

namespace veyra::screen {

SocialIcons load_social_icons() {
    SocialIcons icons;
    for (const std::string_view key : SOCIALS) {
        std::shared_ptr<const render::Image> icon;
        try {
            const render::Image file = render::decode_image_file(SOCIAL() / (std::string(key) + ".png"));
            icon = std::make_shared<const render::Image>(
                render::thumbnail(file, SOC_ICON_MAX, SOC_ICON_MAX, render::Filter::lanczos));
        } catch (const std::exception&) {
            icon = nullptr;
        }
        icons.emplace(key, std::move(icon));
    }
    return icons;
}

}  // namespace veyra::screen
