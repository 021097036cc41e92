/*
 * Works out the service addresses from a site address and the environment. A constant table pairs
 * a member pointer with a variable name and a path; read_endpoints walks it to fill the structure,
 * and endpoints() keeps one result for the whole process.
 */
#include "net/endpoints.hpp"

#include <cstdlib>

#include "net/site_url.hpp"
#include "platform/platform.hpp"

namespace veyra::net {

namespace {

struct EndpointSetting {
    std::string Endpoints::*field;
    std::string_view variable;
    std::string_view path;
};

// The launcher-information variable has no "_URL" ending: servers' deployment scripts already
// set it under that name.
constexpr EndpointSetting SETTINGS[] = {
    {&Endpoints::updater, "MERIDAX_UPDATER_URL", "/updater.php"},
    {&Endpoints::news, "MERIDAX_NEWS_URL", "/noticias.php"},
    {&Endpoints::report, "MERIDAX_REPORT_URL", "/client-error-report"},
    {&Endpoints::launcher_info, "MERIDAX_LAUNCHER_INFO", "/templates/veyra2/launcher.json"},
    {&Endpoints::assinatura, "MERIDAX_ASSINATURA_URL", "/templates/veyra2/assinatura.json"},
    {&Endpoints::destaques, "MERIDAX_DESTAQUES_URL", "/destaques"},
    {&Endpoints::parceiros, "MERIDAX_PARCEIROS_URL", "/parceiros-live"},
    {&Endpoints::youtube, "MERIDAX_YOUTUBE_URL", "/youtube"},
    {&Endpoints::online, "MERIDAX_ONLINE_URL", "/status"},
    {&Endpoints::metrica, "MERIDAX_METRICA_URL", "/metrica-clique"},
};

}  // namespace

Endpoints read_endpoints(std::string_view site_url, const EnvironmentLookup& lookup) {
    Endpoints e;
    for (const EndpointSetting& s : SETTINGS) {
        std::optional<std::string> value = lookup(s.variable);
        // The two parts are joined as they stand, so a site address ending in "/" would give
        // "//status" for the online feed.
        e.*s.field = value ? std::move(*value) : std::string(site_url) + std::string(s.path);
    }
    return e;
}

const Endpoints& endpoints() {
    // A local static is initialised once even when several threads arrive together; the others
    // wait for it.
    static const Endpoints process_endpoints = read_endpoints(SITE_URL, platform::environment_variable);
    return process_endpoints;
}

}  // namespace veyra::net
