/*
 * Maps social keys to addresses fixed at build time and tells web addresses from other ones. Both
 * are plain text comparisons: keys must match exactly, schemes in either case, and no address is
 * opened or looked up here.
 */
#include "feeds/links.hpp"

#include <array>
#include <cctype>
#include <utility>

#include "net/site_url.hpp"

// Build settings: a server's own build passes its addresses with -D; these are the defaults.
#ifndef VEYRA2_LINK_TWITCH
#define VEYRA2_LINK_TWITCH "https://www.twitch.tv/veyra2"
#endif
#ifndef VEYRA2_LINK_DISCORD
#define VEYRA2_LINK_DISCORD "https://discord.gg/veyra2"
#endif
#ifndef VEYRA2_LINK_INSTAGRAM
#define VEYRA2_LINK_INSTAGRAM "https://www.instagram.com/veyra2"
#endif
#ifndef VEYRA2_LINK_YOUTUBE
#define VEYRA2_LINK_YOUTUBE "https://www.youtube.com/@veyra2"
#endif

namespace veyra::links {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> FIXED_LINKS{{
    {"twitch", VEYRA2_LINK_TWITCH},
    {"discord", VEYRA2_LINK_DISCORD},
    {"instagram", VEYRA2_LINK_INSTAGRAM},
    {"youtube", VEYRA2_LINK_YOUTUBE},
}};

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: tolower is undefined for negative values, which a plain char can hold
        // for bytes outside ASCII.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace

std::string link_for(std::string_view key) {
    for (const auto& [k, address] : FIXED_LINKS) {
        if (k == key) return std::string(address);
    }
    // "site" has no entry in the table and arrives here like an unknown key.
    return std::string(SITE_URL) + "/";
}

bool is_web_address(std::string_view address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = address.substr(0, colon);
    return equals_ignoring_case(scheme, "http") || equals_ignoring_case(scheme, "https");
}

}  // namespace veyra::links
