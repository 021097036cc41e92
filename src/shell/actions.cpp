// What a click on a region does.
#include "feeds/links.hpp"
#include "screen/socials.hpp"
#include "shell/launcher.hpp"

namespace veyra {

namespace {

// Brings an index back into 0..n-1 for a positive n, since % keeps the sign of its left operand:
// floor_mod(-1, 5) takes -1 % 5 = -1 and adds 5, giving 4.
std::int64_t floor_mod(std::int64_t a, std::int64_t n) {
    const std::int64_t r = a % n;
    return r < 0 ? r + n : r;
}

// Null both when the feed has not arrived and when the index is past its end. The pointer reaches
// into the feed's own storage, so it is good only until _apply puts a newer list in its place.
const json::Value* item_at(const std::optional<json::Array>& feed, std::size_t index) {
    if (!feed || index >= feed->size()) return nullptr;
    return &(*feed)[index];
}

std::string first_non_empty(std::initializer_list<std::string> candidates, std::string fallback) {
    for (const std::string& c : candidates) {
        if (!c.empty()) return c;
    }
    return fallback;
}

}  // namespace

void Launcher::_perform(const screen::Action& action) {
    using screen::ActionKind;
    switch (action.kind) {
        case ActionKind::close:
            tk.destroy();
            break;
        case ActionKind::minimise:
            tk.set_decorations(ui::Decorations::On);
            tk.minimise();
            break;
        case ActionKind::language:
            _cycle_lang();
            break;
        case ActionKind::play:
            _play();
            break;
        case ActionKind::dropdown:
            st.dropdown = !st.dropdown;
            // The kept strips are keyed on this version, so it is bumped before render; without it
            // the frame could reuse a strip drawn with the list in its former state.
            ++_versions.overlays;
            render();
            break;
        case ActionKind::dropdown_close:
            st.dropdown = false;
            ++_versions.overlays;
            render();
            break;
        case ActionKind::dropdown_keep:
            // The server list's own panel: a click inside it keeps it open.
            break;
        case ActionKind::article_close:
            st.modal.reset();
            ++_versions.overlays;
            render();
            break;
        case ActionKind::slide_previous:
        case ActionKind::slide_next: {
            const auto count = static_cast<std::int64_t>(_carousel_slides().size());
            // Wraps at both ends: with 4 slides, previous from 0 gives -1 and then 3, and next
            // from 3 gives 4 and then 0.
            st.carousel = floor_mod(st.carousel + (action.kind == ActionKind::slide_next ? 1 : -1), count);
            render();
            break;
        }
        case ActionKind::open_slide: {
            const json::Array slides = _carousel_slides();
            // The slides are built anew for the click, from the state as it is now, so the index a
            // region carried is checked against this list and not the one that was drawn.
            if (action.index < slides.size()) _open_modal(slides[action.index]);
            break;
        }
        case ActionKind::open_news:
            if (const json::Value* item = item_at(st.news, action.index)) _open_modal(*item);
            break;
        case ActionKind::open_stream:
            _link_stream(action.index);
            break;
        case ActionKind::open_video:
            _link_video(action.index);
            break;
        case ActionKind::open_social:
            if (action.index < screen::SOCIALS.size()) _link_social(screen::SOCIALS[action.index]);
            break;
    }
}

void Launcher::_link_stream(std::size_t index) {
    const json::Value* item = item_at(st.streams, index);
    if (item == nullptr) return;
    const std::string login = item->text("login");
    // The metric names the channel by its login, then by its display name, then as "?", so a feed
    // item with neither still counts as a click.
    track("twitch", first_non_empty({login, item->text("display")}, "?"));
    const std::string url = item->text("url");
    // The item's own address wins; without one the channel page is built from the login. _open
    // checks either.
    _open(!url.empty() ? url : std::string(links::TWITCH_CHANNEL_BASE) + login);
}

void Launcher::_link_video(std::size_t index) {
    const json::Value* item = item_at(st.youtube, index);
    if (item == nullptr) return;
    track("youtube", first_non_empty({item->text("canal")}, "?"));
    const std::string url = item->text("url");
    _open(!url.empty() ? url : links::link_for("youtube"));
}

void Launcher::_link_social(std::string_view key) {
    // Counted under the fixed channel "social", which keeps these clicks apart from those on a
    // listed stream. Other networks open without a metric here.
    if (key == "twitch") track("twitch", "social");
    _open(links::link_for(key));
}

void Launcher::track(const std::string& rede, const std::string& canal) {
    // Calling an empty std::function throws, so a launcher built without this service skips the
    // metric and the click carries on.
    if (services_.track) services_.track(rede, canal);
}

void Launcher::_open(const std::string& address) {
    // Feed items choose these addresses: only web addresses may reach the desktop's opener, or a
    // crafted item could start a local program.
    if (address.empty() || !links::is_web_address(address) || !services_.open_browser) return;
    try {
        services_.open_browser(address);
    } catch (...) {
        // A browser that cannot be started is not the launcher's failure.
    }
}

}  // namespace veyra
