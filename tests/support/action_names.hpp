// Actions written by their short names ("news:3", "soc:discord"), the form action_name gives, so
// that tests can list regions as text.
#pragma once

#include <optional>
#include <string_view>

#include "screen/frame_output.hpp"

namespace veyra::testing {

// The action named `name`; nullopt for a name no action has.
[[nodiscard]] std::optional<screen::Action> action_named(std::string_view name);

}  // namespace veyra::testing
