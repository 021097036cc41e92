// Opening and scrolling the article view, and its body laid out off the user-interface thread:
// the dialog shows at once with its title, tag and date, and the body joins it when its layout
// comes back through the queue.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <system_error>
#include <utility>

#include "base/trace.hpp"
#include "render/surface.hpp"
#include "screen/article_layout.hpp"
#include "screen/article_layouter.hpp"
#include "screen/fonts.hpp"
#include "screen/news_item.hpp"
#include "shell/launcher.hpp"

namespace veyra {

void Launcher::_open_modal(const json::Value& item) {
    st.dropdown = false;
    ++_versions.overlays;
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

void Launcher::_rolar_modal(int step) {
    if (!st.modal || st.modal->max_scroll.value_or(0) <= 0) return;
    Article& article = *st.modal;
    const std::int64_t current = article.scroll.value_or(0);
    const auto moved = static_cast<int>(std::clamp<std::int64_t>(current + step, 0, *article.max_scroll));
    if (moved == current) return;
    article.scroll = moved;
    render();
}

bool Launcher::_ask_article_body(std::string_view texto) {
    if (_article_body && *_article_body->texto == texto) return false;
    if (_article_asked && *_article_asked == texto) return false;
    auto asked = std::make_shared<const std::string>(texto);
    try {
        if (!_layouter) {
            // The frame's font at the body's size, but an object of the layouter's own.
            _layouter = std::make_unique<screen::ArticleLayouter>(q, screen::fresh_font_at(13), screen::BODY_WIDTH);
        }
    } catch (const std::system_error&) {
        // No thread to be had: laid out here, holding the window as long as that takes.
        render::Image scratch(8, 8);
        auto body = std::make_shared<screen::MeasuredBody>();
        body->layout = screen::measured_body(render::sdraw(scratch), texto, screen::font_at(13), screen::BODY_WIDTH);
        body->texto = std::move(asked);
        _article_body = std::move(body);
        return true;
    }
    _article_asked = std::move(asked);
    const std::uint64_t generation = ++_article_generation;
    // Asked for once this frame is on show: on two cores the layout would otherwise slow down
    // the very frame that opens the dialog.
    tk.after(0, [this, generation] {
        if (generation != _article_generation || !_article_asked) return;
        _layouter->request(generation, _article_asked);
        // First looked for a poll later: a layout asked for this instant is not done yet, and the
        // body it posts waits on the queue until the window takes it.
        tk.after(ARTICLE_POLL_MS, [this, generation] { _await_article_body(generation); });
    });
    return false;
}

void Launcher::_await_article_body(std::uint64_t generation) {
    // A newer request took its place, or the drain has already taken the body in.
    if (generation != _article_generation || !_article_asked) return;
    if (!st.modal) {
        // Closed before its body came: nothing waits for it any more.
        _layouter->abandon(generation);
        _article_asked.reset();
        return;
    }
    if (!_layouter->posted(generation)) {
        tk.after(ARTICLE_POLL_MS, [this, generation] { _await_article_body(generation); });
        return;
    }
    const trace::TaskTimer timer("article body");
    _drain_pass();
}

bool Launcher::_article_body_posted() const {
    return _layouter && _article_asked && _layouter->posted(_article_generation);
}

void Launcher::_take_article_body(ArticleBody& laid) {
    if (laid.generation != _article_generation || !_article_asked) return;
    _article_asked.reset();
    // Only for the article still open: one closed, or another opened, since it was asked for
    // gets it no more.
    if (laid.body && st.modal && *laid.body->texto == screen::body_text(st.modal->texto)) {
        std::shared_ptr<const screen::MeasuredBody> replaced = std::exchange(_article_body, std::move(laid.body));
        if (replaced) _layouter->dispose(std::move(replaced));
    }
}

}  // namespace veyra
