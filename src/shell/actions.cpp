// What a click on a region does.
#include <charconv>

#include "feeds/links.hpp"
#include "shell/launcher.hpp"

namespace veyra {

namespace {

// The index after the first colon; nullopt unless it is a whole non-negative decimal number.
std::optional<std::size_t> index_after_colon(std::string_view action) {
    const std::size_t colon = action.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view digits = action.substr(colon + 1);
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return n;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::int64_t floor_mod(std::int64_t a, std::int64_t n) {
    const std::int64_t r = a % n;
    return r < 0 ? r + n : r;
}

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

void Launcher::_perform(const std::string& action) {
    if (action == "close") {
        tk.destroy();
    } else if (action == "min") {
        tk.set_decorations(ui::Decorations::On);
        tk.minimise();
    } else if (action == "lang") {
        _cycle_lang();
    } else if (action == "play") {
        _play();
    } else if (action == "dropdown") {
        st.dropdown = !st.dropdown;
        render();
    } else if (action == "dropclose") {
        st.dropdown = false;
        render();
    } else if (action == "dropkeep") {
        // The server list's own panel: a click inside it keeps it open.
    } else if (action == "mclose") {
        st.modal.reset();
        render();
    } else if (action == "cprev" || action == "cnext") {
        const auto count = static_cast<std::int64_t>(_carousel_slides().size());
        st.carousel = floor_mod(st.carousel + (action == "cnext" ? 1 : -1), count);
        render();
    } else if (starts_with(action, "carousel:")) {
        if (const auto n = index_after_colon(action)) {
            const json::Array slides = _carousel_slides();
            if (*n < slides.size()) _open_modal(slides[*n]);
        }
    } else if (starts_with(action, "news:")) {
        if (const auto n = index_after_colon(action)) {
            if (const json::Value* item = item_at(st.news, *n)) _open_modal(*item);
        }
    } else if (starts_with(action, "tw:")) {
        if (const auto n = index_after_colon(action)) _link_stream(*n);
    } else if (starts_with(action, "yt:")) {
        if (const auto n = index_after_colon(action)) _link_video(*n);
    } else if (starts_with(action, "soc:")) {
        _link_social(action.substr(action.find(':') + 1));
    }
}

void Launcher::_link_stream(std::size_t index) {
    const json::Value* item = item_at(st.streams, index);
    if (item == nullptr) return;
    const std::string login = item->text("login");
    track("twitch", first_non_empty({login, item->text("display")}, "?"));
    const std::string url = item->text("url");
    _open(!url.empty() ? url : std::string(links::TWITCH_CHANNEL_BASE) + login);
}

void Launcher::_link_video(std::size_t index) {
    const json::Value* item = item_at(st.youtube, index);
    if (item == nullptr) return;
    track("youtube", first_non_empty({item->text("canal")}, "?"));
    const std::string url = item->text("url");
    _open(!url.empty() ? url : links::link_for("youtube"));
}

void Launcher::_link_social(const std::string& key) {
    if (key == "twitch") track("twitch", "social");
    _open(links::link_for(key));
}

void Launcher::track(const std::string& rede, const std::string& canal) {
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
