// What a zone may read while it draws: the screen state, the language and its translation, the art
// layers and the pictures the launcher holds, the article body laid out last, and the moment the
// frame is drawn at. A view only reads: the zones change nothing of what it names, and whatever a
// zone needs done (a thumbnail fetched, an article laid out) it asks for in its FrameOutput.
//
// Every reference and pointer is borrowed from the launcher (or a test) for one frame.
//
// Threads: the user-interface thread, like all drawing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "render/image.hpp"
#include "screen/screen_state.hpp"

namespace veyra::screen {

struct MeasuredBody;

// Key of SOCIALS -> icon at surface scale (at most SOC_ICON_MAX square), or null for the drawn glyph.
using SocialIcons = std::map<std::string, std::shared_ptr<const render::Image>, std::less<>>;
// Address -> the picture fetched for it, or null when its fetch failed (it stays failed for the run).
using Thumbnails = std::unordered_map<std::string, std::shared_ptr<const render::Image>>;
// The text of `text` in `lang`; the launcher's table of translations.
using Translate = std::string (*)(std::string_view lang, std::string_view text);

// The language and its translation.
struct Words {
    std::string_view lang;
    // Null: every text shows as it is written.
    Translate translate = nullptr;

    [[nodiscard]] std::string t(std::string_view text) const {
        return translate != nullptr ? translate(lang, text) : std::string(text);
    }
};

// Counters of the parts of the view that kept strips depend on (see zone_cache.hpp). Whoever
// changes a part bumps its counter (the launcher's drain for worker messages, its actions for the
// language and the overlays, its set-up for the art); two views with the same count of a part,
// from the same owner, hold the same part.
struct Versions {
    std::uint64_t language = 0;  // lang
    std::uint64_t status = 0;    // st.status and st.progress
    std::uint64_t online = 0;    // st.online
    std::uint64_t overlays = 0;  // st.dropdown, and whether st.modal holds an article
    std::uint64_t art = 0;       // fundo, hero_arte, shield and social_icons
};

struct View {
    const ScreenState& st;
    std::string_view lang;
    // Null: every text shows as it is written.
    Translate translate = nullptr;
    // The two art layers, both present or both absent: the zones choose glass or opaque fills from
    // `fundo` alone.
    std::shared_ptr<const render::Image> fundo;
    std::shared_ptr<const render::Image> hero_arte;
    // Null when "shield.png" could not be read.
    std::shared_ptr<const render::Image> shield;
    const SocialIcons& social_icons;
    const Thumbnails& thumbs;
    // The last article body laid out, kept after its article closes; null before the first.
    const MeasuredBody* article_body = nullptr;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    Versions versions;

    [[nodiscard]] Words words() const { return {lang, translate}; }
    [[nodiscard]] std::string t(std::string_view text) const { return words().t(text); }
};

}  // namespace veyra::screen
