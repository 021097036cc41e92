// The social links of the footer and the addresses the link actions fall back to.
#pragma once

#include <string>
#include <string_view>

namespace veyra::links {

// Followed by a streamer's login it is the channel page; alone it is the service's home page.
inline constexpr std::string_view TWITCH_CHANNEL_BASE = "https://www.twitch.tv/";

// The address of a social key ("twitch", "discord", "instagram", "youtube", "site"); the
// project's web site for any other key.
std::string link_for(std::string_view key);

// True for "http:" and "https:" addresses (scheme compared without regard to case).
bool is_web_address(std::string_view address);

}  // namespace veyra::links
