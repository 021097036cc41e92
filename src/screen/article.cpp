// Opening and scrolling the article view.
#include <algorithm>

#include "shell/launcher.hpp"

namespace veyra {

void Launcher::_open_modal(const json::Value& item) {
    st.dropdown = false;
    std::string tag = item.text("tag");
    st.modal = Article{
        .tag = tag.empty() ? "Update" : std::move(tag),
        .data = item.text("data"),
        .titulo = item.text("titulo"),
        .texto = item.text("texto"),
        .scroll = std::nullopt,
        .max_scroll = std::nullopt,
    };
    render();
}

void Launcher::_rolar_modal(int passo) {
    if (!st.modal || st.modal->max_scroll.value_or(0) == 0) return;
    Article& article = *st.modal;
    const int current = article.scroll.value_or(0);
    const int moved = std::clamp(current + passo, 0, *article.max_scroll);
    if (moved == current) return;
    article.scroll = moved;
    render();
}

}  // namespace veyra
