// The highlight slides and their automatic advance.
#include "shell/launcher.hpp"

namespace veyra {

json::Array Launcher::_carousel_slides() const {
    if (st.destaques && !st.destaques->empty()) return *st.destaques;
    if (st.news) {
        json::Array marked;
        for (const json::Value& item : *st.news) {
            if (item.flag("destaque", false)) marked.push_back(item);
        }
        if (!marked.empty()) return marked;
        if (!st.news->empty()) {
            const auto count = std::min<std::size_t>(3, st.news->size());
            return json::Array(st.news->begin(), st.news->begin() + static_cast<std::ptrdiff_t>(count));
        }
    }
    json::Object welcome{
        {"tag", ""},
        {"titulo", t("Bem-vindo ao Veyra 2")},
        {"texto", t("Clique em Entrar no jogo quando o cliente terminar de atualizar.")},
    };
    return json::Array{json::Value(std::move(welcome))};
}

void Launcher::_tick_carousel() {
    const auto n = static_cast<std::int64_t>(_carousel_slides().size());
    if (n > 1) {
        st.carousel = ((st.carousel + 1) % n + n) % n;
        render();
    }
    if (!tk.destroyed()) tk.after(CAROUSEL_MS, [this] { _tick_carousel(); });
}

}  // namespace veyra
