/*
 * Prepares what the hero card needs around its drawing: slide fields read as strings, tags turned
 * into styles and badge texts, long texts cut before they are measured, and the backdrop image.
 * Backdrops live in one list shared by hero_backdrop and keep_art_backdrop. A lookup that misses
 * builds the image and stores it, while an image built beforehand can be stored directly, so that
 * the next lookup with the same art finds it. Storing can move or drop entries, so a reference
 * from an earlier lookup must not be used afterwards.
 */
#include "screen/hero_card.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/json_text.hpp"
#include "base/utf8.hpp"
#include "render/gradients.hpp"
#include "render/image_ops.hpp"
#include "screen/text_fit.hpp"
#include "screen/theme.hpp"

namespace veyra::screen {

namespace {

constexpr TagStyle EVENT{{16, 34, 55}, {11, 24, 50}, theme::EVT};
constexpr TagStyle SHOP{{28, 20, 56}, {13, 16, 48}, theme::LOJA};
constexpr TagStyle UPDATE{{16, 30, 47}, {11, 22, 38}, theme::BLUE};
constexpr TagStyle DEFAULT{{16, 33, 54}, {11, 23, 48}, theme::BLUE};

constexpr render::Rgba VEIL{6, 10, 18};
constexpr double VEIL_ART_STRENGTH = 150;
constexpr double VEIL_ART_REACH = 0.6;
constexpr double VEIL_PLAIN_STRENGTH = 215;
constexpr double VEIL_PLAIN_REACH = 0.72;
constexpr double CARD_RADIUS = 12;

// The capital of one letter, or the character itself.
char32_t upper_of(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c < 0xB5) return c;
    if (c == 0xB5) return 0x39C;
    // 0xF7 is the division sign, which sits among the small letters; subtracting 0x20 would turn
    // it into the multiplication sign.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if (c == 0x131) return 'I';
    if (c == 0x17F) return 'S';
    // Latin Extended-A pairs its letters capital first; the three runs differ in parity.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        // Odd is small in these runs, so 0x101 gives 0x100 and 0x100 stays. In the runs below even
        // is small: 0x13A gives 0x139.
        return c % 2 == 1 ? c - 1 : c;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 == 0 ? c - 1 : c;
    // Has to come before the range below, where subtracting 0x20 would give 0x3A2, which is not a
    // letter.
    if (c == 0x3C2) return 0x3A3;  // final sigma
    if ((c >= 0x3B1 && c <= 0x3CB)) return c - 0x20;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

// With art, `style` is not read at all, so one art backdrop serves every tag. The card is a copy,
// because the veil and scrim are painted into it while the art itself stays unchanged.
render::Image build_backdrop(const render::Image* art, const TagStyle& style) {
    render::Image card;
    render::Image art_alpha;
    if (art != nullptr) {
        card = art->width() == HERO_SW && art->height() == HERO_SH ? render::Image(*art)
                                                                   : render::crop(*art, 0, 0, HERO_SW, HERO_SH);
        // Taken before the veil and scrim go on, while the alpha is still the art's own.
        art_alpha = render::alpha_of(card);
    } else {
        card = std::move(render::rgrad_card(layout::HERO.w, layout::HERO.h, style.top, style.bottom, CARD_RADIUS).img);
    }
    const bool with_art = art != nullptr;
    render::alpha_composite(card,
                            hero_veil(HERO_SW, HERO_SH, with_art ? VEIL_ART_STRENGTH : VEIL_PLAIN_STRENGTH,
                                      with_art ? VEIL_ART_REACH : VEIL_PLAIN_REACH),
                            0, 0);
    // In logical pixels: int(264 * 0.55) is 145, so the scrim starts at logical row 119. Only the
    // offset is multiplied by SS here, since it counts pixels of the card's surface.
    const int scrim_h = static_cast<int>(layout::HERO.h * 0.55);
    render::alpha_composite(card, render::scrim(layout::HERO.w, scrim_h).img, 0,
                            (layout::HERO.h - scrim_h) * render::SS);
    // The veil and scrim covered the art's clear corners too; the art's own alpha clears them again.
    if (with_art) render::put_alpha(card, art_alpha);
    return card;
}

struct Backdrop {
    std::shared_ptr<const render::Image> art;  // held, so that its address names it alone
    const TagStyle* style = nullptr;           // without art only
    render::Image image;
};

}  // namespace

// The references name constants of this file, and hero_backdrop compares their addresses. A copied
// TagStyle would therefore miss the kept entry and cause another build.
const TagStyle& tag_style(std::string_view tag) {
    if (utf8::equals_ascii_lower(tag, "evento")) return EVENT;
    if (utf8::equals_ascii_lower(tag, "loja")) return SHOP;
    if (utf8::equals_ascii_lower(tag, "update")) return UPDATE;
    return DEFAULT;
}

std::string slide_field(const json::Value& slide, std::string_view key) {
    const json::Value* v = slide.find(key);
    if (v == nullptr) return {};
    switch (v->type()) {
        case json::Type::string:
            return *v->if_string();
        case json::Type::number:
        case json::Type::boolean:
            return json::write(*v);
        default:
            return {};
    }
}

std::string upper(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        const std::optional<char32_t> cp = utf8::next(s, pos);
        if (!cp) {
            // A byte that does not decode is copied as it is, and reading resumes at the very next
            // byte, so one bad byte cannot swallow the valid text after it.
            out += s[start];
            pos = start + 1;
        } else if (*cp == 0xDF) {
            out += "SS";
        } else {
            utf8::append(out, upper_of(*cp));
        }
    }
    return out;
}

std::string one_line(std::string_view s) {
    std::string out(s);
    // Replacing single bytes cannot damage a longer character, because UTF-8 uses no ASCII values
    // inside one. The length stays the same, so a CR LF pair becomes two blanks.
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return out;
}

// The result is a view into `s`, which must outlive it.
std::string_view first_chars(std::string_view s, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n && pos < s.size(); ++i) {
        if (!utf8::next(s, pos)) ++pos;
    }
    return s.substr(0, pos);
}

std::string ell_long(const render::ScaledDraw& d, std::string_view s, const render::Font& f, double maxw) {
    const std::string_view head = first_chars(s, HERO_TEXT_MAX_CHARS);
    // The head is a prefix of `s`, so equal byte sizes mean that nothing was cut.
    if (head.size() == s.size()) return screen::ell(d, s, f, maxw);
    std::string cut = screen::ell(d, head, f, maxw);
    // Characters so narrow that the whole head fits: the rest of the text still has to show as cut.
    if (cut.size() == head.size()) cut = screen::ell(d, cut + std::string(screen::ELLIPSIS), f, maxw);
    return cut;
}

std::vector<std::string> wrap2_long(const render::ScaledDraw& d, std::string_view s, const render::Font& f,
                                    double maxw) {
    return screen::wrap2(d, first_chars(s, HERO_TEXT_MAX_CHARS), f, maxw);
}

std::string badge_text(std::string_view tag) {
    // Capitals come before the count because "ß" grows to two letters. A text of 41 characters
    // then keeps its first 39 and gains the ellipsis, 40 in all.
    const std::string text = one_line(upper(tag.empty() ? std::string_view("Destaque") : tag));
    const std::string_view head = first_chars(text, HERO_BADGE_MAX_CHARS);
    if (head.size() == text.size()) return text;
    return std::string(first_chars(head, HERO_BADGE_MAX_CHARS - 1)) + std::string(screen::ELLIPSIS);
}

render::Image hero_veil(int w, int h, double strength, double reach) {
    render::Image veil(w, h);
    if (w <= 0 || h <= 0) return veil;
    std::uint32_t* first = veil.row32(0);
    for (int x = 0; x < w; ++x) {
        // With w 1000, strength 150 and reach 0.6, column 150 gets 150 * 0.75 = 112.5, cut to 112,
        // and columns from 600 on get 0. Strength has to stay within 0 to 255 to fit the alpha
        // byte.
        const double a = strength * std::max(0.0, 1.0 - x / (w * reach));
        first[x] = render::premultiply(theme::with_alpha(VEIL, static_cast<std::uint8_t>(static_cast<int>(a))));
    }
    for (int y = 1; y < h; ++y)
        std::copy(first, first + w, veil.row32(y));
    veil.mark_dirty();
    return veil;
}

namespace {

// One entry per style without art, and one for the art layer in use.
std::vector<Backdrop>& kept_backdrops() {
    static std::vector<Backdrop> kept;
    return kept;
}

const render::Image& keep(Backdrop backdrop) {
    std::vector<Backdrop>& kept = kept_backdrops();
    // Art entries are dropped before the new one goes in, so a replaced art layer is not held here
    // any longer; the gradient entries stay.
    if (backdrop.art) std::erase_if(kept, [](const Backdrop& b) { return b.art != nullptr; });
    kept.push_back(std::move(backdrop));
    return kept.back().image;
}

}  // namespace

const render::Image& hero_backdrop(const std::shared_ptr<const render::Image>& art, const TagStyle& style) {
    const std::vector<Backdrop>& kept = kept_backdrops();
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const Backdrop& b) {
        // With art only the image's identity counts; without it, only the style's address.
        return art ? b.art == art : (!b.art && b.style == &style);
    });
    if (found != kept.end()) return found->image;
    return keep(Backdrop{art, art ? nullptr : &style, build_backdrop(art.get(), style)});
}

render::Image build_art_backdrop(const render::Image& art) {
    return build_backdrop(&art, DEFAULT);
}

void keep_art_backdrop(const std::shared_ptr<const render::Image>& art, render::Image backdrop) {
    // An entry with neither art nor style would match no lookup and would just stay in the list.
    if (!art) return;
    keep(Backdrop{art, nullptr, std::move(backdrop)});
}

}  // namespace veyra::screen
