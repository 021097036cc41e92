// The article view: the veil over the window, the dialog with its close button, and the two
// regions that close it (anywhere, then the button itself).
#include "render/fonts.hpp"
#include "render/surface.hpp"
#include "render/text_fit.hpp"
#include "shell/launcher.hpp"

namespace veyra {

namespace {

constexpr render::Rgba VEIL{4, 7, 12, 205};
constexpr render::Rgba DIALOG{16, 28, 40};
constexpr render::Rgba CLOSE_BOX{11, 20, 33};
constexpr int MW = 560;
constexpr int MH = 460;

}  // namespace

void Launcher::_draw_modal(render::SImg& img, render::ScaledDraw& d) {
    img.alpha_composite(render::Image::filled(img.img.width(), img.img.height(), VEIL));
    _reg(0, 0, layout::W, layout::H, "mclose");

    const double mx = (layout::W - MW) / 2;
    const double my = (layout::H - MH) / 2;
    d.rounded_rectangle({mx, my, mx + MW, my + MH}, 13, DIALOG, theme::GOLDD);

    const double bx = mx + MW - 44;
    const double by = my + 16;
    d.rounded_rectangle({bx, by, bx + 30, by + 30}, 8, CLOSE_BOX, theme::LINE2);
    d.line({{bx + 10, by + 10}, {bx + 20, by + 20}}, theme::MUTED, 2);
    d.line({{bx + 20, by + 10}, {bx + 10, by + 20}}, theme::MUTED, 2);
    _reg(bx, by, 30, 30, "mclose");

    const render::Font& title_font = render::pil_font(19, "disp");
    const std::vector<std::string> lines = render::wrap2(d, st.modal->titulo, title_font, MW - 90.0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        d.text({mx + 22, my + 46 + 26.0 * static_cast<double>(i)}, lines[i], title_font, theme::GOLDL);
    }
}

}  // namespace veyra
