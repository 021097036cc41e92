// The addresses of the project's web services. Each is the site address plus a path unless its
// environment variable is present, in which case the variable's value replaces it whatever it
// holds, an empty text included. Read once, at start; never re-read.
//
// Threads: any. endpoints() is computed on first use, before the workers start.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace veyra::net {

struct Endpoints {
    std::string updater;        // UPDATER_URL: client update manifest (POST)
    std::string news;           // NEWS_URL: news feed
    std::string report;         // REPORT_URL: failure reports (POST)
    std::string launcher_info;  // LAUNCHER_INFO_URL: launcher version information
    std::string assinatura;     // ASSINATURA_URL: signed release envelope
    std::string destaques;      // DESTAQUES_URL: highlights feed
    std::string parceiros;      // PARCEIROS_URL: partner live streams feed
    std::string youtube;        // YOUTUBE_URL: videos feed
    std::string online;         // ONLINE_URL: world status feed
    std::string metrica;        // METRICA_URL: click metric (POST)
};

// A variable's value, or nullopt when it is absent.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

Endpoints read_endpoints(std::string_view site_url, const EnvironmentLookup& lookup);

// The process's endpoints, from its environment and the built-in site address.
const Endpoints& endpoints();

inline const std::string& UPDATER_URL() { return endpoints().updater; }
inline const std::string& NEWS_URL() { return endpoints().news; }
inline const std::string& REPORT_URL() { return endpoints().report; }
inline const std::string& LAUNCHER_INFO_URL() { return endpoints().launcher_info; }
inline const std::string& ASSINATURA_URL() { return endpoints().assinatura; }
inline const std::string& DESTAQUES_URL() { return endpoints().destaques; }
inline const std::string& PARCEIROS_URL() { return endpoints().parceiros; }
inline const std::string& YOUTUBE_URL() { return endpoints().youtube; }
inline const std::string& ONLINE_URL() { return endpoints().online; }
inline const std::string& METRICA_URL() { return endpoints().metrica; }

}  // namespace veyra::net
