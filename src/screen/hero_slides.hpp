// Which feed items are the carousel's slides. The hero, the carousel timer and the click actions
// all count and index the same list.
//
// Items of the feeds that are not objects are never slides: they have no fields to show. So a
// highlights feed holding no object reads as an empty one, and the news fallback takes the first
// three objects of the news feed. A news item's `destaque` is tested for truth, as every flag of
// the feeds is (false, null, 0, "", [] and {} are false).
//
// Threads: the user-interface thread, which owns `st`.
#pragma once

#include <vector>

#include "base/json_value.hpp"
#include "screen/screen_state.hpp"

namespace veyra::screen {

// How many news items stand in for the highlights when none is marked.
inline constexpr std::size_t NEWS_SLIDES = 3;

// The feed items that are the slides, in feed order, pointing into `st`; empty when the welcome
// slide stands alone.
[[nodiscard]] std::vector<const json::Value*> slide_items(const ScreenState& st);

}  // namespace veyra::screen
