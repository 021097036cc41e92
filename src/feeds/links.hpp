// The social links of the footer and the addresses the link actions fall back to.
#pragma once

#include <string>
#include <string_view>

namespace veyra::links {

#ifndef VEYRA2_TWITCH_CHANNEL_BASE
#define VEYRA2_TWITCH_CHANNEL_BASE "https://www.twitch.tv/"
#endif

// Followed by a streamer's login it is the channel page; alone it is the service's home page.
// A build setting, like the social links.
inline constexpr std::string_view TWITCH_CHANNEL_BASE = VEYRA2_TWITCH_CHANNEL_BASE;

// The address of a social key ("twitch", "discord", "instagram", "youtube", "site"); the
// project's web site for any other key.
std::string link_for(std::string_view key);

// True for "http:" and "https:" addresses (scheme compared without regard to case).
bool is_web_address(std::string_view address);

}  // namespace veyra::links
