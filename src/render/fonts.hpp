// The one loader through which the composed frame gets its fonts: a logical size and a kind
// ("disp" the display face, "uib" the semibold interface face, "ui" the regular one) give a font
// made at SS times that size for the doubled surface.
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

// The font for (sz, kind), made on the first request and the very same object on every later one;
// it lives for the rest of the process. Never fails: a missing face falls back to the system's
// interface face at the same pixel size, then to the built-in font at its own size.
Font& pil_font(double sz, std::string_view kind = "ui");

// A font made as pil_font makes (sz, kind), but a new object of the caller's own, outside the
// cache: for a thread that measures text while the frame's fonts are in use.
std::shared_ptr<Font> fresh_font(double sz, std::string_view kind = "ui");

// Applies the named instance `name` of a variable font as closely as the font offers it: `name`,
// then `name` without blanks, then with "Semi Bold" written "SemiBold"; failing those, the font's
// first named instance. A font without named instances keeps its default instance.
void _set_var(Font& font, std::string_view name);

using FontKey = std::pair<double, std::string>;
using FontCache = std::map<FontKey, std::shared_ptr<Font>>;

// Every font pil_font has made, by (size, kind). Filled on demand, never emptied.
FontCache& font_cache();

// What pil_font makes for (sz, kind) when the faces are looked for in `fonts_dir` ("Cinzel.ttf",
// "Inter.ttf"), without the cache.
std::shared_ptr<Font> _make_font(double sz, std::string_view kind, const std::filesystem::path& fonts_dir);

}  // namespace veyra::render
