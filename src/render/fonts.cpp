/*
 * Turns a logical size and a face into a loaded font. _make_font does the loading: it converts the
 * size to whole pixels, opens the face's file and picks its named instance, with two fallbacks
 * behind that. pil_font puts the shared map in front of it, while fresh_font calls it directly and
 * leaves the map untouched.
 */
#include "render/fonts.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "render/surface.hpp"

namespace veyra::render {

namespace {

// int(sz * SS), cut toward zero; sizes no screen asks for are held to something a face accepts.
int pixel_size(double sz) {
    // Both range checks come before the cast, since converting an out-of-range double to int is
    // undefined; the negated test also sends NaN to 1.
    const double px = std::trunc(sz * SS);
    if (!(px >= 1)) return 1;
    if (px > 4096) return 4096;
    return static_cast<int>(px);
}

std::string without_blanks(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c != ' ') out += c;
    }
    return out;
}

std::string semibold_joined(std::string_view s) {
    std::string out(s);
    constexpr std::string_view spaced = "Semi Bold";
    // The search resumes 8 characters on, the length of "SemiBold", so just past the replacement.
    for (std::size_t at = out.find(spaced); at != std::string::npos; at = out.find(spaced, at + 8)) {
        out.replace(at, spaced.size(), "SemiBold");
    }
    return out;
}

}  // namespace

void _set_var(Font& font, std::string_view name) {
    const std::vector<std::string>& names = font.instance_names();
    if (names.empty()) return;
    // For "Semi Bold Italic" these are the name itself, "SemiBoldItalic" and "SemiBold Italic";
    // one spelling is compared with all instances before the next is tried.
    const std::array<std::string, 3> candidates{std::string(name), without_blanks(name), semibold_joined(name)};
    for (const std::string& candidate : candidates) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == candidate) {
                font.set_instance(i);
                return;
            }
        }
    }
    font.set_instance(0);
}

FontCache& font_cache() {
    static FontCache cache;
    return cache;
}

std::shared_ptr<Font> _make_font(double sz, const FontFace& face, const std::filesystem::path& fonts_dir) {
    const int px = pixel_size(sz);
    std::shared_ptr<Font> font = Font::open(fonts_dir / face.file, px);
    if (font) {
        _set_var(*font, face.instance);
        return font;
    }
    const std::filesystem::path system =
        platform::ui_font_file(face.bold ? platform::FontWeight::Bold : platform::FontWeight::Regular);
    if (!system.empty()) font = Font::open(system, px);
    if (font) return font;
    return Font::builtin();
}

std::shared_ptr<Font> fresh_font(double sz, const FontFace& face) {
    return _make_font(std::isfinite(sz) ? sz : 0, face, asset({"fonts"}));
}

Font& pil_font(double sz, const FontFace& face) {
    // A size that is not a number would break the cache's ordering; it draws as the smallest.
    if (!std::isfinite(sz)) sz = 0;
    FontCache& cache = font_cache();
    FontKey key{sz, face};
    auto it = cache.find(key);
    // The font is made only on a miss. Map entries are not erased, so the returned reference stays
    // valid.
    if (it == cache.end()) it = cache.emplace(std::move(key), _make_font(sz, face, asset({"fonts"}))).first;
    return *it->second;
}

}  // namespace veyra::render
