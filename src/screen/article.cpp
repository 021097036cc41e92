// Opening and scrolling the article view.
#include <algorithm>
#include <cstdint>

#include "screen/news_item.hpp"
#include "shell/launcher.hpp"

namespace veyra {

// Replaces any article already open and closes the dropdown, both before the single render, so one
// redraw shows the whole change.
void Launcher::_open_modal(const json::Value& item) {
    st.dropdown = false;
    std::string tag = screen::news_field(item, "tag");
    // Without `scroll`, so that every article opens at the top.
    st.modal = Article{
        .tag = tag.empty() ? "Update" : std::move(tag),
        .data = screen::news_field(item, "data"),
        .titulo = screen::news_field(item, "titulo"),
        .texto = screen::news_field(item, "texto"),
        .scroll = std::nullopt,
        .max_scroll = std::nullopt,
    };
    render();
}

void Launcher::_rolar_modal(int passo) {
    // An unset max_scroll counts as 0, so nothing scrolls until a positive limit is known.
    if (!st.modal || st.modal->max_scroll.value_or(0) <= 0) return;
    Article& article = *st.modal;
    const std::int64_t current = article.scroll.value_or(0);
    // Added in 64 bits, so a large step cannot overflow before the clamp: 280 plus 40 with a limit
    // of 300 gives 300.
    const auto moved = static_cast<int>(std::clamp<std::int64_t>(current + passo, 0, *article.max_scroll));
    if (moved == current) return;
    article.scroll = moved;
    render();
}

}  // namespace veyra
