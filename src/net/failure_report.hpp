// Failure reports: one short JSON object posted to REPORT_URL for the few failures the project
// counts. Best effort: never raises, and holds its caller up for at most REPORT_TIMEOUT per
// network step.
//
// Threads: called from the update worker, which waits for it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/json_value.hpp"
#include "net/http.hpp"

namespace veyra::net {

inline constexpr std::chrono::milliseconds REPORT_TIMEOUT{8'000};
inline constexpr std::size_t REPORT_MESSAGE_CHARS = 1900;
inline constexpr std::size_t REPORT_OS_CHARS = 60;

// The first nine decimal digits of `version` read as a number; 0 when it has none.
long long version_digits(std::string_view version);

// The report's object: "message", "level", "version", "player", "os", in that order.
json::Value report_payload(std::string_view mensagem, std::string_view os);

void reportar_falha(std::string_view mensagem);

// reportar_falha to another address with other settings; what reportar_falha itself calls.
void reportar_falha_to(std::string_view url, std::string_view mensagem, const RequestOptions& options);

}  // namespace veyra::net
