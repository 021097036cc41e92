// Portuguese is the language every text is written in; English and Spanish are looked up at
// drawing time in one table keyed by the exact Portuguese text.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace veyra {

inline constexpr std::array<std::string_view, 3> LANGS{"pt", "en", "es"};

// The player's choice of language, kept in the client folder.
inline constexpr std::string_view LANGUAGE_FILE_NAME = "launcher_lang.txt";

// The translation of `text` into `lang`; `text` itself for "pt", for an unknown code, or when
// the table has no entry for it. An entry ending in "%s" also stands for every text that begins
// with what comes before it, a name the worker filled in (a folder): the rest is carried over.
std::string tr(std::string_view lang, std::string_view text);

// The language after `lang` in the button's cycle pt -> en -> es -> pt.
std::string_view next_lang(std::string_view lang);

}  // namespace veyra
