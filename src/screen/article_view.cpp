// The article view: the veil over the window, the dialog with its gold strip and close button, the
// chip, date and title, the body scrolled inside its band with a track and thumb when it
// overflows, and the two regions that close it (anywhere, then the button itself).
#include <memory>
#include <string>
#include <vector>

#include "render/gradients.hpp"
#include "render/image_ops.hpp"
#include "render/surface.hpp"
#include "screen/article_layout.hpp"
#include "screen/fonts.hpp"
#include "screen/news_item.hpp"
#include "screen/text_fit.hpp"
#include "screen/zones.hpp"

namespace veyra::screen {

namespace {

constexpr render::Rgba VEIL{4, 7, 12, 205};
constexpr render::Rgba DIALOG{16, 28, 40};
constexpr render::Rgba CLOSE_BOX{11, 20, 33};
constexpr render::Rgba BODY_TEXT{211, 218, 231};
constexpr render::Rgba TRACK{11, 20, 33};

// The veil is one colour over the whole surface: a band of it, laid over the surface band after
// band, gives the pixels a veil of the surface's size gives, without holding a surface's worth of
// memory from the first article on. Bands rather than rows: each lay-over costs a flush of the
// surface.
constexpr int VEIL_BAND_ROWS = 64;

const render::Image& veil_band(int w) {
    static std::unique_ptr<render::Image> kept;
    if (!kept || kept->width() != w) {
        kept = std::make_unique<render::Image>(render::Image::filled(w, VEIL_BAND_ROWS, VEIL));
    }
    return *kept;
}

}  // namespace

void draw_modal(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out) {
    const Article& article = *v.st.modal;

    // The last band is cut at the surface's bottom edge.
    const render::Image& veil = veil_band(img.img.width());
    for (int y = 0; y < img.img.height(); y += VEIL_BAND_ROWS)
        render::alpha_composite(img.img, veil, 0, y);
    out.reg(0, 0, layout::W, layout::H, {ActionKind::article_close});

    const double mx = MODAL_X;
    const double my = MODAL_Y;
    d.rounded_rectangle({mx, my, mx + MODAL_W, my + MODAL_H}, 13, DIALOG, theme::GOLDD);
    img.alpha_composite(render::rgrad_card(MODAL_W - 2, 6, theme::GOLDL, theme::GOLDD, 3), {mx + 1, my + 1});

    const double bx = mx + MODAL_W - 44;
    const double by = my + 16;
    d.rounded_rectangle({bx, by, bx + 30, by + 30}, 8, CLOSE_BOX, theme::LINE2);
    d.line({{bx + 10, by + 10}, {bx + 20, by + 20}}, theme::MUTED, 2);
    d.line({{bx + 20, by + 10}, {bx + 10, by + 20}}, theme::MUTED, 2);
    out.reg(bx, by, 30, 30, {ActionKind::article_close});

    draw_tag_chip(d, mx + 22, my + 22, article.tag, article.data);

    const render::Font& title_font = screen::font_at(19, screen::FontKind::display);
    const std::vector<std::string> title = screen::wrap2(d, news_line_text(article.titulo), title_font, MODAL_W - 90.0);
    for (std::size_t i = 0; i < title.size(); ++i) {
        d.text({mx + 22, TITLE_Y + double(TITLE_STEP) * static_cast<double>(i)}, title[i], title_font, theme::GOLDL);
    }

    // Until its body is laid out the dialog shows what it has: no lines, nothing to scroll.
    static const BodyLayout waiting{};
    const std::string_view texto = body_text(article.texto);
    const BodyLayout* body = &waiting;
    if (v.article_body != nullptr && v.article_body->texto && *v.article_body->texto == texto) {
        body = &v.article_body->layout;
    } else {
        out.wanted_article = texto;
    }
    const render::Font& body_font = screen::font_at(13);
    const BodyView band = body_view(title.size(), body->height, article.scroll);
    out.article_scroll = ArticleScroll{band.scroll, band.max_scroll};

    const LineRange shown = shown_lines(band, body->lines);
    for (std::size_t i = shown.first; i < shown.last; ++i) {
        const BodyLine& line = body->lines[i];
        d.text({double(BODY_X), static_cast<double>(line_y(band, line.offset))}, line.text, body_font, BODY_TEXT);
    }

    if (const std::optional<Thumb> thumb = scroll_thumb(band)) {
        const double sx = TRACK_X;
        d.rounded_rectangle({sx, double(band.top), sx + TRACK_W, double(band.bottom)}, 2, TRACK);
        d.rounded_rectangle({sx, double(thumb->top), sx + TRACK_W, double(thumb->top + thumb->height)}, 2,
                            theme::GOLDD);
    }
}

}  // namespace veyra::screen
