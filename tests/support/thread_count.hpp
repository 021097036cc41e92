// How many threads this process has now, for tests that check nothing is left running.
#pragma once

#include <cstddef>

namespace veyra::testing {

std::size_t thread_count();

}  // namespace veyra::testing
