// The hero's slides.
#include <cstdint>

#include "screen/hero_slides.hpp"
#include "screen/zones.hpp"

namespace veyra::screen {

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

json::Array carousel_slides(const View& v) {
    const std::vector<const json::Value*> items = slide_items(v.st);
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
        {"titulo", v.t("Bem-vindo ao Veyra 2")},
        {"texto", v.t("Clique em Entrar no jogo quando o cliente terminar de atualizar.")},
    };
    return json::Array{json::Value(std::move(welcome))};
}

}  // namespace veyra::screen
