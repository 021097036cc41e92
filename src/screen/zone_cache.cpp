#include "screen/zone_cache.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "render/image_ops.hpp"
#include "screen/zones.hpp"

namespace veyra::screen {

namespace {

// One image input, told apart by identity: the very same live image, or both absent. Holding the
// image weakly keeps its address from naming another image while the key lives.
class ImageId {
public:
    explicit ImageId(const std::shared_ptr<const render::Image>& image) : image_(image), present_(image != nullptr) {}

    friend bool operator==(const ImageId& a, const ImageId& b) {
        if (a.present_ != b.present_) return false;
        if (!a.present_) return true;
        const auto live = a.image_.lock();
        return live != nullptr && live == b.image_.lock();
    }

private:
    std::weak_ptr<const render::Image> image_;
    bool present_;
};

// What the title bar reads: the language (texts and the language button), the server status
// feed (by its revision: the feed may be megabytes) and whether its list is open (the pill), the
// shield, and the art (glass or fill, and the backdrop beneath).
struct TitlebarKey {
    std::string lang;
    std::uint64_t online;
    bool dropdown;
    ImageId shield;
    ImageId fundo;
    friend bool operator==(const TitlebarKey&, const TitlebarKey&) = default;
};

// What the footer reads: the language, the status line and the progress, the social icons, and
// the art.
struct FooterKey {
    std::string lang;
    std::string status;
    double progress;
    std::vector<std::pair<std::string, ImageId>> icons;
    ImageId fundo;
    friend bool operator==(const FooterKey&, const FooterKey&) = default;
};

template <class Key>
struct KeptStrip {
    std::optional<Key> key;
    render::Image pixels;
    std::vector<HitRegion> regions;
};

template <class Key>
void draw_through(KeptStrip<Key>& strip, Key key, int first, int last, FrameOutput& out, render::SImg& img,
                  const std::function<void()>& draw) {
    render::Image& surface = img.img;
    if (strip.key && *strip.key == key && strip.pixels.width() == surface.width() &&
        strip.pixels.height() == last - first) {
        render::paste(surface, strip.pixels, 0, first);
        out.regions.insert(out.regions.end(), strip.regions.begin(), strip.regions.end());
        return;
    }
    strip.key.reset();
    const std::size_t before = out.regions.size();
    draw();
    strip.pixels = render::crop(surface, 0, first, surface.width(), last);
    strip.regions.assign(out.regions.begin() + static_cast<std::ptrdiff_t>(before), out.regions.end());
    strip.key = std::move(key);
}

}  // namespace

struct ZoneStrips::Kept {
    KeptStrip<TitlebarKey> titlebar;
    KeptStrip<FooterKey> footer;
};

ZoneStrips::ZoneStrips() : kept_(std::make_unique<Kept>()) {}
ZoneStrips::~ZoneStrips() = default;
ZoneStrips::ZoneStrips(ZoneStrips&&) noexcept = default;
ZoneStrips& ZoneStrips::operator=(ZoneStrips&&) noexcept = default;

void ZoneStrips::titlebar(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out) {
    TitlebarKey key{std::string(v.lang), v.st.online.revision(), v.st.dropdown, ImageId(v.shield), ImageId(v.fundo)};
    draw_through(kept_->titlebar, std::move(key), TITLEBAR_ROWS_FIRST, TITLEBAR_ROWS_LAST, out, img,
                 [&] { draw_titlebar(v, img, d, out); });
}

void ZoneStrips::footer(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out) {
    FooterKey key{std::string(v.lang), v.st.status, v.st.progress, {}, ImageId(v.fundo)};
    for (const auto& [name, icon] : v.social_icons)
        key.icons.emplace_back(name, ImageId(icon));
    draw_through(kept_->footer, std::move(key), FOOTER_ROWS_FIRST, FOOTER_ROWS_LAST, out, img,
                 [&] { draw_footer(v, img, d, out); });
}

void ZoneStrips::forget() {
    *kept_ = Kept{};
}

}  // namespace veyra::screen
