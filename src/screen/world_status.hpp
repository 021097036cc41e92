// Reading the server status feed (`st.online`) into the worlds and the player total that the title
// bar's pill and the server list show, so that the two always agree on what the feed says.
//
// The feed comes from the web site and may have any shape and size; nothing here throws on it. How
// values of an unexpected shape are read:
//   - `mundos` that is not a list counts as no list: no world count, the default worlds.
//   - An item of `mundos` that is not an object is skipped: it is neither counted nor shown, so a
//     list holding no object at all reads as an empty list.
//   - `nome` and `tipo`: a text as it is; a number in its JSON form ("7", "2.5"); true or false as
//     "true" or "false"; null, a list or an object as the empty text.
//   - A world's `online`: the row shows it through `fmtnum` and the computed total adds the same
//     whole number the row shows. A number is cut toward zero (12.9 adds 12); a text of digits
//     (blanks around it, a sign, single "_" between digits allowed, as `fmtnum` reads it) adds its
//     value; true adds 1 and false 0, as `fmtnum` writes them. Any other text ("12.5", "muitos")
//     is shown as it is and adds nothing; null, a list or an object is shown as 0 and adds nothing;
//     so do numbers that are not finite.
//   - `up`: true when missing; otherwise tested for truth: false, null, 0, the empty text and an
//     empty list or object are false, anything else true.
//   - `total`: present and not null, it is the feed's total, shown unchanged through `fmtnum`
//     (a text that is not a number as its text); a list or an object is shown as its JSON text.
//     Missing or null, the pill shows "online" alone and the list computes the sum.
//   - Texts (`nome`, `tipo`, an `online` or `total` that is not a number) are cut to their first
//     WORLD_TEXT_MAX_CHARS characters: a row shows far fewer, and a name of megabytes must cost
//     what a word does when the list is drawn.
//
// Threads: any for the pure functions; `shown_world_status` keeps its result for the
// user-interface thread only.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_value.hpp"
#include "screen/feed_slot.hpp"

namespace veyra::screen {

inline constexpr std::size_t WORLD_TEXT_MAX_CHARS = 1024;

struct World {
    std::string nome;
    std::string tipo;
    // What the row shows through `fmtnum`: the feed's number, text or flag, else 0.
    json::Value online{0};
    // What the world adds to a computed total while it is up: the whole number the row shows.
    double players = 0;
    bool up = true;
};

struct WorldStatus {
    // The feed's worlds in feed order; empty when it lists none.
    std::vector<World> worlds;
    // The feed's own total, when it gives one.
    std::optional<json::Value> total;
};

struct DefaultWorld {
    std::string_view nome;
    std::string_view tipo;
};

// The worlds the server list shows while the feed lists none (nobody online, all up).
inline constexpr std::array<DefaultWorld, 4> DEFAULT_WORLDS{{
    {"Open", "Open PvP"},
    {"Hardcore", "Hardcore PvP"},
    {"Non-PvP", "Optional PvP"},
    {"Evento", "Arena"},
}};

// Reads the status feed; an absent feed (not arrived yet) reads like an empty one.
[[nodiscard]] WorldStatus read_world_status(const std::optional<json::Object>& feed);

// The rows of the server list: the feed's worlds, or the defaults when it lists none. The result
// lives as long as `status`.
[[nodiscard]] const std::vector<World>& listed_worlds(const WorldStatus& status);

// The total the server list shows: the feed's when it gives one (even when it disagrees with the
// rows), else the players of the listed worlds that are up.
[[nodiscard]] json::Value list_total(const WorldStatus& status);

// What the pill and the list show of the feed in `slot`: its worlds, the rows and the list's
// total, read once per value of the feed (told by its revision) and kept until the next one. The
// reference is good until the next call with another value.
struct ShownWorlds {
    WorldStatus status;
    json::Value list_total;
};
[[nodiscard]] const ShownWorlds& shown_world_status(const FeedSlot<json::Object>& slot);

// `pattern` with its first "%d" or "%s" replaced by `value`; the translated texts keep the
// placeholder where each language wants the number.
[[nodiscard]] std::string fill_placeholder(std::string_view pattern, std::string_view value);

}  // namespace veyra::screen
