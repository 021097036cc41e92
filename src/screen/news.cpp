// The news panel: its frame, header and rule, the loading and empty messages, and for each news
// item shown its tag chip, date, title of up to two lines and the region that opens it.
#include <string>
#include <vector>

#include "render/surface.hpp"
#include "screen/fonts.hpp"
#include "screen/glass.hpp"
#include "screen/news_item.hpp"
#include "screen/text_fit.hpp"
#include "screen/zones.hpp"

namespace veyra::screen {

namespace {

constexpr int ITEM_H = 66;

}  // namespace

void draw_news(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out) {
    const layout::Rect& n = layout::NEWS;
    panel(v.fundo != nullptr, img, d, n.x, n.y, n.w, n.h);
    screen::text_ls(d, {n.x + 14.0, n.y + 15.0}, v.t("NOTÍCIAS"), screen::font_at(14, screen::FontKind::display),
                    theme::GOLD, 2);
    d.line({{double(n.x), n.y + 45.0}, {double(n.x + n.w), n.y + 45.0}}, theme::LINE);

    if (!v.st.news || v.st.news->empty()) {
        // These two messages read the same in every language.
        d.text({n.x + 16.0, n.y + 54.0}, v.st.news ? "Sem novidades no momento." : "Carregando novidades...",
               screen::font_at(12), theme::MUTED);
        return;
    }
    const render::Font& title_font = screen::font_at(14, screen::FontKind::ui_semibold);
    int y = n.y + 54;
    for (std::size_t i = 0; i < v.st.news->size() && y + ITEM_H <= n.y + n.h - 6; ++i) {
        const json::Value& item = (*v.st.news)[i];
        // Something that is not an object has no fields to show, and no row.
        if (!item.is_object()) continue;
        const std::string tag = screen::news_field(item, "tag");
        screen::draw_tag_chip(d, n.x + 14.0, y + 4.0, tag.empty() ? "update" : tag, screen::news_field(item, "data"));
        const std::vector<std::string> lines =
            screen::wrap2(d, screen::news_line_text(screen::news_field(item, "titulo")), title_font, n.w - 28.0);
        for (std::size_t l = 0; l < lines.size(); ++l) {
            d.text({n.x + 14.0, y + 26.0 + 18.0 * static_cast<double>(l)}, lines[l], title_font, theme::TEXT);
        }
        out.reg(n.x + 6, y, n.w - 12, ITEM_H, {ActionKind::open_news, i});
        y += ITEM_H;
    }
}

}  // namespace veyra::screen
