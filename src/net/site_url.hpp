// The project's web-site address: the base of every default endpoint. A build setting.
#pragma once

#include <string_view>

#ifndef VEYRA2_SITE_URL
#define VEYRA2_SITE_URL "https://veyra2.example"
#endif

namespace veyra {

inline constexpr std::string_view SITE_URL = VEYRA2_SITE_URL;

}  // namespace veyra
