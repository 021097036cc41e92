// The highlight slides and their automatic advance.
#include <cstdint>

#include "base/trace.hpp"
#include "screen/hero_slides.hpp"
#include "shell/launcher.hpp"

namespace veyra {

namespace screen {

std::vector<const json::Value*> slide_items(const ScreenState& st) {
    std::vector<const json::Value*> items;
    if (st.destaques) {
        for (const json::Value& item : *st.destaques) {
            if (item.is_object()) items.push_back(&item);
        }
        if (!items.empty()) return items;
    }
    if (st.news) {
        for (const json::Value& item : *st.news) {
            // Tested for truth like every flag of the feeds (`up`, `boost`): 1 and "sim" mark a slide.
            const json::Value* destaque = item.find("destaque");
            if (destaque != nullptr && json::truthy(*destaque)) items.push_back(&item);
        }
        if (!items.empty()) return items;
        for (const json::Value& item : *st.news) {
            if (items.size() == NEWS_SLIDES) break;
            if (item.is_object()) items.push_back(&item);
        }
    }
    return items;
}

}  // namespace screen

json::Array Launcher::_carousel_slides() const {
    const std::vector<const json::Value*> items = screen::slide_items(st);
    if (!items.empty()) {
        json::Array slides;
        slides.reserve(items.size());
        for (const json::Value* item : items)
            slides.push_back(*item);
        return slides;
    }
    // Looked up at every use, so the slide follows a change of language.
    json::Object welcome{
        {"tag", ""},
        {"titulo", t("Bem-vindo ao Veyra 2")},
        {"texto", t("Clique em Entrar no jogo quando o cliente terminar de atualizar.")},
    };
    return json::Array{json::Value(std::move(welcome))};
}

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

}  // namespace veyra
