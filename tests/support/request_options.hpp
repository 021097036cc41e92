// Request settings for tests: trust the test CA, a short time limit, a fixed User-Agent.
#pragma once

#include <chrono>

#include "net/http.hpp"

namespace veyra::testing {

inline constexpr const char* TEST_USER_AGENT = "Veyra2-Launcher/2026-10-11.1 (dev; +https://veyra2.example)";

net::RequestOptions trusting_test_ca(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

}  // namespace veyra::testing
