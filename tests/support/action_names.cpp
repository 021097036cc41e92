/*
 * Turns a short action name back into an action, trying the plain names first and then the
 * "prefix:rest" form.
 */
#include "support/action_names.hpp"

#include <charconv>
#include <string>

#include "screen/socials.hpp"

namespace veyra::testing {

std::optional<screen::Action> action_named(std::string_view name) {
    using screen::ActionKind;
    // These kinds carry no index. Their text comes from action_name itself, so the spelling is not
    // repeated here.
    for (ActionKind kind : {ActionKind::close, ActionKind::minimise, ActionKind::language, ActionKind::play,
                            ActionKind::dropdown, ActionKind::dropdown_close, ActionKind::dropdown_keep,
                            ActionKind::article_close, ActionKind::slide_previous, ActionKind::slide_next}) {
        if (screen::action_name({kind}) == name) return screen::Action{kind};
    }
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view prefix = name.substr(0, colon);
    const std::string_view rest = name.substr(colon + 1);
    if (prefix == "soc") {
        for (std::size_t i = 0; i < screen::SOCIALS.size(); ++i) {
            // The index is the social's position in SOCIALS, so it follows any change of order
            // there.
            if (screen::SOCIALS[i] == rest) return screen::Action{ActionKind::open_social, i};
        }
        return std::nullopt;
    }
    std::size_t index = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), index);
    // The whole rest must be a number that fits: "tw:3" gives 3, while "tw:", "tw:3x" and "tw:-1"
    // give nullopt. The index is not compared with the length of any list.
    if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    if (prefix == "carousel") return screen::Action{ActionKind::open_slide, index};
    if (prefix == "news") return screen::Action{ActionKind::open_news, index};
    if (prefix == "tw") return screen::Action{ActionKind::open_stream, index};
    if (prefix == "yt") return screen::Action{ActionKind::open_video, index};
    return std::nullopt;
}

}  // namespace veyra::testing
