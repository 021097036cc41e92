// Turning the pages of the live-stream and video cards.
#include <algorithm>

#include "shell/launcher.hpp"

namespace veyra {

// Each page number steps on by one and wraps through the modulo: five videos at four columns make
// two pages, so page 0 goes to 1 and then back to 0.
void Launcher::_tick_cards() {
    const auto streams = static_cast<std::int64_t>(st.streams ? st.streams->size() : 0);
    const auto videos = static_cast<std::int64_t>(st.youtube ? st.youtube->size() : 0);
    // Must match the split in draw_community, or pages would be skipped or shown empty.
    const std::int64_t columns = streams > 0 ? 2 : 4;
    bool changed = false;
    if (streams > 2) {
        const std::int64_t pages = std::max<std::int64_t>(1, (streams + 1) / 2);
        const std::int64_t next = (st.tw_page + 1) % pages;
        changed |= next != st.tw_page;
        st.tw_page = next;
    }
    if (videos > columns) {
        const std::int64_t pages = std::max<std::int64_t>(1, (videos + columns - 1) / columns);
        const std::int64_t next = (st.yt_page + 1) % pages;
        changed |= next != st.yt_page;
        st.yt_page = next;
    }
    if (changed) render();
    // Every run arms the next, so the chain ends once tk is destroyed.
    if (!tk.destroyed()) tk.after(CARD_ROT_MS, [this] { _tick_cards(); });
}

}  // namespace veyra
