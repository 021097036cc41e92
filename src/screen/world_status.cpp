/*
 * Turns the loosely shaped status feed into typed worlds plus an optional total, then derives what
 * the screen shows from them. Each world is read into both a display value and a number to add, so
 * the computed sum needs no second parse. The result is kept in a function-level static and
 * rebuilt when the slot's revision changes, which spares each frame the parsing.
 */
#include "screen/world_status.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/json_text.hpp"
#include "screen/hero_card.hpp"
#include "screen/number_text.hpp"

namespace veyra::screen {

namespace {

// The feed arrives as a bare object, so Value::find does not reach its members.
const json::Value* member(const json::Object& object, std::string_view key) {
    // A linear scan in feed order: with a duplicated key, the first one wins.
    for (const json::Member& m : object) {
        if (m.key == key) return &m.value;
    }
    return nullptr;
}

std::string cut(std::string_view s) {
    return std::string(first_chars(s, WORLD_TEXT_MAX_CHARS));
}

std::string as_text(const json::Value* v) {
    if (v == nullptr) return {};
    switch (v->type()) {
        case json::Type::string:
            return cut(*v->if_string());
        case json::Type::number:
        // Only strings go through the cut; a number or a flag has a short JSON form.
        case json::Type::boolean:
            return json::write(*v);
        default:
            return {};
    }
}

// A text that `fmtnum` groups as a whole number, as its value; nullopt for any other text.
std::optional<double> whole_text(const std::string& text) {
    // The parse yields the sign and the digits separately, so the digits convert as a positive
    // value and the sign is applied at the end.
    const auto parsed = screen::whole_number(text);
    if (!parsed) return std::nullopt;
    double value = 0;
    const std::string& digits = parsed->second;
    // A text of 400 digits gives result_out_of_range here and so no value, leaving the world's
    // players at 0.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Too many digits for a double is out of range; such a count adds nothing.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return parsed->first == "-" ? -value : value;
}

// `item` is an object.
World read_world(const json::Value& item) {
    World w;
    w.nome = as_text(item.find("nome"));
    w.tipo = as_text(item.find("tipo"));
    if (const json::Value* up = item.find("up")) w.up = json::truthy(*up);
    const json::Value* online = item.find("online");
    // The defaults stand when the member is missing: shown as 0, adding 0.
    if (online == nullptr) return w;
    if (const double* n = online->if_number()) {
        w.online = *n;
        // The display value keeps the fraction while the addend loses it: 12.9 adds 12 and -3.7
        // adds -3. An infinity or NaN must not get in, as it would spoil the whole sum.
        if (std::isfinite(*n)) w.players = std::trunc(*n);
    } else if (const std::string* s = online->if_string()) {
        w.online = cut(*s);
        if (const auto value = whole_text(*s)) w.players = *value;
    } else if (const bool* b = online->if_bool()) {
        w.online = *b;
        w.players = *b ? 1 : 0;
    }
    return w;
}

}  // namespace

WorldStatus read_world_status(const std::optional<json::Object>& feed) {
    WorldStatus status;
    if (!feed) return status;
    if (const json::Value* mundos = member(*feed, "mundos")) {
        if (const json::Array* items = mundos->if_array()) {
            for (const json::Value& item : *items) {
                if (item.is_object()) status.worlds.push_back(read_world(item));
            }
        }
    }
    if (const json::Value* total = member(*feed, "total")) {
        if (const std::string* s = total->if_string()) {
            status.total = cut(*s);
        } else if (total->is_array() || total->is_object()) {
            // A nested value is written out in full before the cut, so what is kept is bounded but
            // may end in the middle of the JSON.
            status.total = cut(json::write(*total));
        } else if (!total->is_null()) {
            // Numbers and flags keep their JSON type, leaving the formatting to whoever draws
            // them. A null sets nothing, so the total reads as absent.
            status.total = *total;
        }
    }
    return status;
}

const std::vector<World>& listed_worlds(const WorldStatus& status) {
    if (!status.worlds.empty()) return status.worlds;
    // Built on the first call that needs it and kept for the process, so this branch's reference
    // does not depend on `status`.
    static const std::vector<World> defaults = [] {
        std::vector<World> worlds;
        for (const DefaultWorld& d : DEFAULT_WORLDS) {
            World w;
            w.nome = d.nome;
            w.tipo = d.tipo;
            worlds.push_back(std::move(w));
        }
        return worlds;
    }();
    return defaults;
}

json::Value list_total(const WorldStatus& status) {
    if (status.total) return *status.total;
    double sum = 0;
    for (const World& w : status.worlds) {
        // With worlds of 12 and 30 players up and one of 50 down, the sum is 42.
        if (w.up) sum += w.players;
    }
    // Counts that overflow a double are nonsense; 0 reads better than "inf".
    return std::isfinite(sum) ? sum : 0.0;
}

const ShownWorlds& shown_world_status(const FeedSlot<json::Object>& slot) {
    struct Kept {
        std::uint64_t revision;
        ShownWorlds shown;
    };
    static std::optional<Kept> kept;
    // Only the revision is compared, not which slot it came from, so callers must keep passing the
    // same slot.
    if (!kept || kept->revision != slot.revision()) {
        // Emptied first: if the reading below throws, nothing stale remains under the old revision
        // and the next call reads again.
        kept.reset();
        WorldStatus status = read_world_status(slot.value());
        // Must be computed before `status` is moved into the kept value on the next line.
        json::Value total = list_total(status);
        kept = Kept{slot.revision(), ShownWorlds{std::move(status), std::move(total)}};
    }
    return kept->shown;
}

std::string fill_placeholder(std::string_view pattern, std::string_view value) {
    std::string out(pattern);
    const std::size_t d = out.find("%d");
    const std::size_t s = out.find("%s");
    // npos is the largest size_t, so the minimum is the earlier placeholder, or the only one
    // present; it stays npos when there is neither, and the pattern comes back unchanged. "%d
    // mundos" with "3" gives "3 mundos".
    const std::size_t at = std::min(d, s);
    if (at != std::string::npos) out.replace(at, 2, value);
    return out;
}

}  // namespace veyra::screen
