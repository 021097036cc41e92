/*
 * Maps a kind of text and a size to a face, which both font getters pass on to the renderer, so
 * shared and fresh fonts agree on it.
 */
#include "screen/fonts.hpp"

namespace veyra::screen {

render::FontFace font_face(FontKind kind, double sz) {
    switch (kind) {
        case FontKind::display:
            return {"Cinzel.ttf", sz >= 15 ? "Black" : "Bold", true};
        case FontKind::ui_semibold:
            return {"Inter.ttf", "Semi Bold", true};
        case FontKind::ui:
            break;
    }
    // Outside the switch, so a value without a case still gets a face.
    return {"Inter.ttf", "Regular", false};
}

render::Font& font_at(double sz, FontKind kind) {
    return render::pil_font(sz, font_face(kind, sz));
}

std::shared_ptr<render::Font> fresh_font_at(double sz, FontKind kind) {
    return render::fresh_font(sz, font_face(kind, sz));
}

}  // namespace veyra::screen
