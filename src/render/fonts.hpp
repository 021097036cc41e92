// The one loader through which the composed frame gets its fonts: a logical size and a face (a
// font file of the assets' fonts folder and the named instance to use) give a font made at SS
// times that size for the doubled surface. Which faces the screen uses is the screen's to say
// (screen/fonts.hpp).
//
// Threads: the user-interface thread only; the cache has no lock.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "render/font.hpp"

namespace veyra::render {

// A face of the fonts folder: its file, the named instance applied as _set_var applies it, and
// whether the system's bold or regular interface face stands in when the file cannot be read.
struct FontFace {
    std::string file;
    std::string instance;
    bool bold = false;
    friend auto operator<=>(const FontFace&, const FontFace&) = default;
};

// The font for (sz, face), made on the first request and the very same object on every later one;
// it lives for the rest of the process. Never fails: a missing face falls back to the system's
// interface face at the same pixel size, then to the built-in font at its own size.
Font& pil_font(double sz, const FontFace& face);

// A font made as pil_font makes (sz, face), but a new object of the caller's own, outside the
// cache: for a thread that measures text while the frame's fonts are in use.
std::shared_ptr<Font> fresh_font(double sz, const FontFace& face);

// Applies the named instance `name` of a variable font as closely as the font offers it: `name`,
// then `name` without blanks, then with "Semi Bold" written "SemiBold"; failing those, the font's
// first named instance. A font without named instances keeps its default instance.
void _set_var(Font& font, std::string_view name);

using FontKey = std::pair<double, FontFace>;
using FontCache = std::map<FontKey, std::shared_ptr<Font>>;

// Every font pil_font has made, by (size, face). Filled on demand, never emptied.
FontCache& font_cache();

// What pil_font makes for (sz, face) when the face's file is looked for in `fonts_dir`, without
// the cache.
std::shared_ptr<Font> _make_font(double sz, const FontFace& face, const std::filesystem::path& fonts_dir);

}  // namespace veyra::render
