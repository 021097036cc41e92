#include "net/failure_report.hpp"

#include "net/endpoints.hpp"
#include "base/utf8.hpp"
#include "net/version.hpp"
#include "platform/platform.hpp"

namespace veyra::net {

namespace {

// The first `count` code points of `text` (bytes that are not UTF-8 count as one each).
std::string first_chars(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) {
        if (!utf8::next(text, pos)) ++pos;
    }
    return std::string(text.substr(0, pos));
}

}  // namespace

long long version_digits(std::string_view version) {
    long long value = 0;
    int digits = 0;
    for (const char c : version) {
        if (c < '0' || c > '9') continue;
        value = value * 10 + (c - '0');
        if (++digits == 9) break;
    }
    return value;
}

json::Value report_payload(std::string_view mensagem, std::string_view os) {
    std::string message = "[launcher ";
    message += LAUNCHER_VERSION;
    message += "] ";
    message += mensagem;
    return json::Value(json::Object{
        {"message", first_chars(message, REPORT_MESSAGE_CHARS)},
        {"level", "launcher"},
        {"version", version_digits(LAUNCHER_VERSION)},
        {"player", ""},
        {"os", first_chars(os, REPORT_OS_CHARS)},
    });
}

void reportar_falha_to(std::string_view url, std::string_view mensagem, const RequestOptions& options) {
    try {
        // The reply is read whole and dropped; it need not even be JSON.
        http_post_bytes(url, report_payload(mensagem, platform::os_description()), options);
    } catch (...) {
        // A report that cannot be delivered is lost; nothing else may change.
    }
}

void reportar_falha(std::string_view mensagem) {
    try {
        RequestOptions options = default_request_options();
        options.timeout = REPORT_TIMEOUT;
        reportar_falha_to(REPORT_URL(), mensagem, options);
    } catch (...) {
    }
}

}  // namespace veyra::net
