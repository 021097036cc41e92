/*
 * Keeps the clickable rectangles of a frame and finds the action under a point. Drawing code
 * appends regions through reg, and hit searches that list from its end, so the order of
 * registration decides which of two overlapping regions answers. Actions also have a text name,
 * built separately from the search.
 */
#include "screen/frame_output.hpp"

#include <cmath>

#include "screen/socials.hpp"

namespace veyra::screen {

namespace {

std::string indexed(std::string_view prefix, std::size_t index) {
    return std::string(prefix) + std::to_string(index);
}

}  // namespace

std::string action_name(const Action& action) {
    switch (action.kind) {
        case ActionKind::close:
            return "close";
        case ActionKind::minimise:
            return "min";
        case ActionKind::language:
            return "lang";
        case ActionKind::play:
            return "play";
        case ActionKind::dropdown:
            return "dropdown";
        case ActionKind::dropdown_close:
            return "dropclose";
        case ActionKind::dropdown_keep:
            return "dropkeep";
        case ActionKind::article_close:
            return "mclose";
        case ActionKind::slide_previous:
            return "cprev";
        case ActionKind::slide_next:
            return "cnext";
        case ActionKind::open_slide:
            return indexed("carousel:", action.index);
        case ActionKind::open_news:
            return indexed("news:", action.index);
        case ActionKind::open_stream:
            return indexed("tw:", action.index);
        case ActionKind::open_video:
            return indexed("yt:", action.index);
        case ActionKind::open_social:
            // The bound is checked before SOCIALS is read; an index past its end is written as a
            // number after "soc:#".
            return action.index < SOCIALS.size() ? "soc:" + std::string(SOCIALS[action.index])
                                                 : indexed("soc:#", action.index);
    }
    return "?";
}

// Both edges count as inside, so regions that touch share their border, and there the one
// registered later wins. A NaN coordinate fails every comparison and hits nothing.
std::optional<Action> hit(const std::vector<HitRegion>& regions, double x, double y) {
    for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
        const auto inside = [](double v, long low, long high) {
            return static_cast<double>(low) <= v && v <= static_cast<double>(high);
        };
        if (inside(x, it->x0, it->x1) && inside(y, it->y0, it->y1)) return it->action;
    }
    return std::nullopt;
}

// The far corner is summed before truncation: x 10.6 with w 5.6 spans 10 to 16, where truncating
// each first would end at 15.
void FrameOutput::reg(double x, double y, double w, double h, Action action) {
    const auto whole = [](double v) { return static_cast<long>(std::trunc(v)); };
    regions.push_back(HitRegion{whole(x), whole(y), whole(x + w), whole(y + h), action});
}

}  // namespace veyra::screen
