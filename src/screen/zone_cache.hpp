// The title bar and the footer through a cache of their finished strips. Both zones lie in bands
// of the surface that no zone drawn before them touches, over a backdrop that only the art
// decides, and what they draw depends on a few inputs only. So the pixels of the band, and the hit
// regions the zone registered, are kept after a drawing and pasted back, with the regions
// registered again in their order, for as long as those inputs stay the same: the frame is the
// one a fresh drawing gives, byte for byte.
//
// Each of the two zones draws from a part view (TitlebarView, FooterView) rather than the whole
// View, and a part view can only be made through ViewParts, which notes the version counter of
// every part of the View it hands out. The strip's key is that list of versions: whatever a zone
// reads is in its key by construction, and a zone that starts reading new state has to take it
// through ViewParts, which puts it in the key.
//
// Threads: the user-interface thread only, like all drawing. The kept strips are the caller's (the
// launcher keeps one ZoneStrips): a key names all that the pixels depend on, so a strip is right
// for any view whose inputs match.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/json_value.hpp"
#include "render/image.hpp"
#include "render/surface.hpp"
#include "screen/feed_slot.hpp"
#include "screen/frame_output.hpp"
#include "screen/layout.hpp"
#include "screen/view.hpp"

namespace veyra::screen {

// Surface rows [first, last) within which each zone draws: the title bar down to its bottom rule,
// the footer from its top rule to the window's bottom edge.
inline constexpr int TITLEBAR_ROWS_FIRST = 0;
inline constexpr int TITLEBAR_ROWS_LAST = (layout::BAR_H + 1) * render::SS;
inline constexpr int FOOTER_ROWS_FIRST = layout::FOOT_Y * render::SS;
inline constexpr int FOOTER_ROWS_LAST = layout::H * render::SS;

// The parts of a View, each handed out with a note of its version.
class ViewParts {
public:
    explicit ViewParts(const View& v) : v_(v) {}

    [[nodiscard]] Words words() { return note(Part::language, v_.words()); }
    [[nodiscard]] const FeedSlot<json::Object>& online() { return note(Part::online, v_.st.online); }
    [[nodiscard]] bool dropdown() { return note(Part::overlays, v_.st.dropdown); }
    [[nodiscard]] const std::string& status() { return note(Part::status, v_.st.status); }
    [[nodiscard]] double progress() { return note(Part::status, v_.st.progress); }
    [[nodiscard]] const std::shared_ptr<const render::Image>& fundo() { return note(Part::art, v_.fundo); }
    [[nodiscard]] const std::shared_ptr<const render::Image>& shield() { return note(Part::art, v_.shield); }
    [[nodiscard]] const SocialIcons& social_icons() { return note(Part::art, v_.social_icons); }

    enum class Part : std::uint8_t { language, status, online, overlays, art };
    using Key = std::vector<std::pair<Part, std::uint64_t>>;
    // The parts handed out so far, in order, with their versions.
    [[nodiscard]] const Key& key() const { return key_; }

private:
    template <class T>
    const T& note(Part part, const T& value) {
        key_.emplace_back(part, version(part));
        return value;
    }
    template <class T>
    T note(Part part, T&& value) {
        key_.emplace_back(part, version(part));
        return std::forward<T>(value);
    }
    [[nodiscard]] std::uint64_t version(Part part) const;

    const View& v_;
    Key key_;
};

// What the title bar reads: the language (texts and the language button), the server status feed
// and whether its list is open (the pill), the shield, and the art (glass or fill).
struct TitlebarView {
    Words words;
    const FeedSlot<json::Object>& online;
    bool dropdown;
    std::shared_ptr<const render::Image> shield;
    std::shared_ptr<const render::Image> fundo;
};
[[nodiscard]] TitlebarView titlebar_view(ViewParts& parts);

// What the footer reads: the language, the status line and the progress, the social icons, and the
// art.
struct FooterView {
    Words words;
    const std::string& status;
    double progress;
    const SocialIcons& social_icons;
    std::shared_ptr<const render::Image> fundo;
};
[[nodiscard]] FooterView footer_view(ViewParts& parts);

// The kept strips of both zones.
class ZoneStrips {
public:
    ZoneStrips();
    ~ZoneStrips();
    ZoneStrips(ZoneStrips&&) noexcept;
    ZoneStrips& operator=(ZoneStrips&&) noexcept;

    // `draw_titlebar` / `draw_footer` of `v` onto the frame surface, or the kept result of an
    // earlier drawing with the same inputs.
    void titlebar(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out);
    void footer(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out);

    // Drops every kept strip: the next frame draws both zones anew.
    void forget();

private:
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

}  // namespace veyra::screen
