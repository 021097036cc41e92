// The screen's own timers: the hero's slides advance, and the pages of the live-stream and video
// cards turn. Both card zones turn together on one timer, each wrapping to its first page after
// its last, and only when it holds more items than cards.
//
// Threads: the user-interface thread (timers of the window).
#include <algorithm>
#include <cstdint>

#include "base/trace.hpp"
#include "screen/hero_slides.hpp"
#include "shell/launcher.hpp"

namespace veyra {

namespace {

// The page after `page`, out of pages of `per_page` items.
std::int64_t next_page(std::int64_t page, std::int64_t items, std::int64_t per_page) {
    const std::int64_t pages = std::max<std::int64_t>(1, (items + per_page - 1) / per_page);
    const std::int64_t next = (page + 1) % pages;
    return next < 0 ? next + pages : next;
}

}  // namespace

void Launcher::_tick_carousel() {
    const trace::TaskTimer timer("carousel step");
    const auto n = static_cast<std::int64_t>(screen::slide_items(st).size());
    if (n > 1) {
        st.carousel = ((st.carousel + 1) % n + n) % n;
        try {
            render();
        } catch (...) {
            // A frame that cannot be drawn must not stop the carousel: the next advance retries.
        }
    }
    // Whatever happened above; only a window that is gone runs no more timers.
    if (!tk.destroyed()) tk.after(CAROUSEL_MS, [this] { _tick_carousel(); });
}

void Launcher::_tick_cards() {
    const trace::TaskTimer timer("card step");
    const auto streams = static_cast<std::int64_t>(st.streams ? st.streams->size() : 0);
    const auto videos = static_cast<std::int64_t>(st.youtube ? st.youtube->size() : 0);
    const std::int64_t columns = streams > 0 ? 2 : 4;
    bool changed = false;
    if (streams > 2) {
        const std::int64_t next = next_page(st.tw_page, streams, 2);
        changed |= next != st.tw_page;
        st.tw_page = next;
    }
    if (videos > columns) {
        const std::int64_t next = next_page(st.yt_page, videos, columns);
        changed |= next != st.yt_page;
        st.yt_page = next;
    }
    if (changed) {
        try {
            render();
        } catch (...) {
            // A frame that cannot be drawn must not stop the pages: the timer is armed regardless.
        }
    }
    if (!tk.destroyed()) tk.after(CARD_ROT_MS, [this] { _tick_cards(); });
}

}  // namespace veyra
