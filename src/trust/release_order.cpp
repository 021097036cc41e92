/*
 * Reads the manifest's two optional ordering members, leaving an absent one empty and throwing on
 * one that is present but malformed.
 */
#include "trust/release_order.hpp"

#include <cmath>

#include "trust/envelope.hpp"
#include "trust/signed_time.hpp"

namespace veyra::trust {

ReleaseOrder release_order_of(const json::Value& manifest) {
    ReleaseOrder order;
    if (const json::Value* serie = manifest.find("serie")) {
        const double* number = serie->if_number();
        // The range is tested before the cast below, since converting an out-of-range double to an
        // integer is undefined. 3.0 passes the floor test, 3.5 does not.
        if (number == nullptr || !std::isfinite(*number) || *number < 0 || *number > static_cast<double>(MAX_SERIE) ||
            std::floor(*number) != *number) {
            throw UnreadableEnvelope("manifest member \"serie\" is not a whole number from 0 to 2^53 - 1");
        }
        order.serie = static_cast<std::uint64_t>(*number);
    }
    if (const json::Value* expira = manifest.find("expira")) {
        const std::string* text = expira->if_string();
        // A value that is not a string becomes nullopt here and so fails with the same error as
        // unreadable text.
        const std::optional<std::int64_t> moment = text != nullptr ? parse_signed_time(*text) : std::nullopt;
        if (!moment) throw UnreadableEnvelope("manifest member \"expira\" is not an ISO 8601 time with its zone");
        order.expira = moment;
        order.expira_text = *text;
    }
    return order;
}

}  // namespace veyra::trust
