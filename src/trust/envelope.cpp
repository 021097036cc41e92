#include "trust/envelope.hpp"

#include <chrono>
#include <cstdio>
#include <span>

#include "base/json_text.hpp"
#include "net/endpoints.hpp"
#include "net/error_log.hpp"
#include "net/failure_report.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "trust/base64.hpp"
#include "trust/ed25519.hpp"
#include "trust/kept_serie.hpp"
#include "trust/release_order.hpp"
#include "trust/signed_time.hpp"

namespace veyra::trust {

namespace {

constexpr std::string_view CONTEXT_FETCH = "baixar assinatura do release";
constexpr std::string_view CONTEXT_UNREADABLE = "assinatura do release ilegivel";
constexpr std::string_view CONTEXT_INVALID = "assinatura do release INVALIDA";
constexpr std::string_view CONTEXT_MANIFEST = "manifesto assinado ilegivel";
constexpr std::string_view CONTEXT_NO_KEY = "chave publica do release ilegivel";
constexpr std::string_view CONTEXT_OLDER = "assinatura do release ANTIGA";
constexpr std::string_view CONTEXT_NO_SERIE = "assinatura do release SEM SERIE";
constexpr std::string_view CONTEXT_EXPIRED = "assinatura do release EXPIRADA";
constexpr std::string_view CONTEXT_KEPT_UNREADABLE = "serie guardada ilegivel";
constexpr std::string_view CONTEXT_KEPT_WRITE = "guardar serie do release";

void require_ascii(std::string_view bytes, std::string_view what) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte > 0x7F) {
            char text[96];
            std::snprintf(text, sizeof text, "%.*s: byte 0x%02x at position %zu is not ASCII",
                          static_cast<int>(what.size()), what.data(), byte, i);
            throw UnreadableEnvelope(text);
        }
    }
}

const std::string& text_member(const json::Value& envelope, std::string_view key) {
    const json::Value* member = envelope.find(key);
    if (member == nullptr) throw UnreadableEnvelope("envelope has no member \"" + std::string(key) + "\"");
    const std::string* text = member->if_string();
    if (text == nullptr) throw UnreadableEnvelope("envelope member \"" + std::string(key) + "\" is not text");
    return *text;
}

struct Opened {
    std::string manifest;
    std::string signature;
};

// The envelope's two members, decoded; throws on anything unreadable.
Opened open_envelope(std::string_view body) {
    require_ascii(body, "envelope");
    const json::Value envelope = json::parse(body);
    if (!envelope.is_object()) throw UnreadableEnvelope("envelope is not a JSON object");
    const std::string& manifest_text = text_member(envelope, "manifesto");
    const std::string& signature_text = text_member(envelope, "sig");
    return {base64_decode(manifest_text), base64_decode(signature_text)};
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void refuse(const EnvelopeSource& source, std::string_view contexto, const std::string& detail,
            const std::string& mensagem) {
    source.log(contexto, nullptr, source.url + " (" + detail + ")");
    source.report(mensagem);
}

// The kept serie as far as it could be read, and whether a higher one may be written over it.
struct KeptRead {
    std::optional<std::uint64_t> serie;
    bool replaceable = true;
};

// A file that reads but holds something else is logged and taken as none: only someone at this
// machine can damage it, and writing a good one over it restores the guard. A file that cannot be
// read is logged and left as it is: it may hold a higher serie than the one on offer, and the next
// start compares against it again.
KeptRead read_kept_serie(const EnvelopeSource& source) {
    try {
        return {source.load_serie ? source.load_serie(source.serie_file, *source.public_key)
                                  : load_kept_serie(source.serie_file, *source.public_key)};
    } catch (const KeptSerieUnreadable& failure) {
        source.log(CONTEXT_KEPT_UNREADABLE, &failure, platform::path_to_utf8(source.serie_file));
        return {std::nullopt, false};
    } catch (const std::exception& failure) {
        source.log(CONTEXT_KEPT_UNREADABLE, &failure, platform::path_to_utf8(source.serie_file));
        return {};
    }
}

// Whether the verified manifest's order and expiry allow trusting it now; keeps a higher serie
// when they do. Logs and reports each refusal.
bool in_order(const json::Value& manifest, const EnvelopeSource& source) {
    ReleaseOrder order;
    try {
        order = release_order_of(manifest);
    } catch (const std::exception& failure) {
        source.log(CONTEXT_MANIFEST, &failure, source.url);
        return false;
    }

    std::optional<std::uint64_t> kept;
    bool replaceable = true;
    if (!source.serie_file.empty()) {
        const KeptRead read = read_kept_serie(source);
        kept = read.serie;
        replaceable = read.replaceable;
        if (kept && !order.serie) {
            const std::string text = std::to_string(*kept);
            refuse(source, CONTEXT_NO_SERIE, "guardada " + text,
                   "assinatura do release sem serie (guardada " + text + ")");
            return false;
        }
        if (kept && *order.serie < *kept) {
            const std::string detail = "serie " + std::to_string(*order.serie) + ", guardada " + std::to_string(*kept);
            refuse(source, CONTEXT_OLDER, detail, "assinatura do release antiga (" + detail + ")");
            return false;
        }
    }

    if (order.expira) {
        const std::int64_t now = source.seconds_now();
        if (now - EXPIRY_TOLERANCE_SECONDS > *order.expira) {
            refuse(source, CONTEXT_EXPIRED, "expira " + order.expira_text + ", relogio " + signed_time_text(now),
                   "assinatura do release expirada (expira " + order.expira_text + ")");
            return false;
        }
    }

    if (!source.serie_file.empty() && replaceable && order.serie && (!kept || *order.serie > *kept)) {
        try {
            save_kept_serie(source.serie_file, *source.public_key, *order.serie);
        } catch (const std::exception& failure) {
            // The release is genuine and current; only the guard for later starts is lost.
            source.log(CONTEXT_KEPT_WRITE, &failure, platform::path_to_utf8(source.serie_file));
        }
    }
    return true;
}

}  // namespace

EnvelopeSource EnvelopeSource::standard() {
    EnvelopeSource source;
    source.url = net::ASSINATURA_URL();
    // The build refuses a key that is not usable; should one get through all the same, it trusts
    // nothing rather than some stand-in key.
    source.public_key = release_public_key(CHAVE_PUBLICA_RELEASE);
    source.options = net::default_request_options();
    source.seconds_now = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    source.serie_file = kept_serie_file(client_root());
    source.log = [](std::string_view contexto, const std::exception* failure, std::string_view extra) {
        net::log_erro(contexto, failure, extra);
    };
    source.report = [](std::string_view mensagem) { net::reportar_falha(mensagem); };
    return source;
}

std::optional<json::Value> carregar_assinatura() {
    try {
        return carregar_assinatura(EnvelopeSource::standard());
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<json::Value> carregar_assinatura(const EnvelopeSource& source) {
    try {
        if (!source.public_key) {
            source.log(CONTEXT_NO_KEY, nullptr, source.url);
            return std::nullopt;
        }
        std::string body;
        try {
            // The changing query keeps caches on the way from answering with an old envelope.
            body = net::http_get_bytes(source.url + "?t=" + std::to_string(source.seconds_now()), source.options);
        } catch (const std::exception& failure) {
            source.log(CONTEXT_FETCH, &failure, source.url);
            return std::nullopt;
        }
        return manifest_from_envelope(body, source);
    } catch (...) {
        // Logging failed; the answer is still "trust nothing".
        return std::nullopt;
    }
}

std::optional<json::Value> manifest_from_envelope(std::string_view body, const EnvelopeSource& source) {
    try {
        if (!source.public_key) {
            source.log(CONTEXT_NO_KEY, nullptr, source.url);
            return std::nullopt;
        }
        Opened opened;
        try {
            opened = open_envelope(body);
        } catch (const std::exception& failure) {
            source.log(CONTEXT_UNREADABLE, &failure, source.url);
            return std::nullopt;
        }

        if (!ed25519_verificar(*source.public_key, bytes_of(opened.manifest), bytes_of(opened.signature))) {
            source.log(CONTEXT_INVALID, nullptr, source.url);
            char mensagem[80];
            std::snprintf(mensagem, sizeof mensagem, "assinatura do release invalida (%zu bytes)", body.size());
            source.report(mensagem);
            return std::nullopt;
        }

        // Only bytes whose signature verified are ever parsed.
        json::Value manifest;
        try {
            require_ascii(opened.manifest, "manifest");
            manifest = json::parse(opened.manifest);
        } catch (const std::exception& failure) {
            source.log(CONTEXT_MANIFEST, &failure, source.url);
            return std::nullopt;
        }

        const json::Value* cliente = manifest.find("cliente");
        if (cliente == nullptr || !cliente->is_object()) return std::nullopt;
        if (!in_order(manifest, source)) return std::nullopt;
        return manifest;
    } catch (...) {
        // Logging or reporting failed; the answer is still "trust nothing".
        return std::nullopt;
    }
}

std::string envelope_text(std::string_view manifest, std::string_view signature) {
    json::Object envelope;
    envelope.push_back({"manifesto", json::Value(base64_encode(manifest))});
    envelope.push_back({"sig", json::Value(base64_encode(signature))});
    return json::write(json::Value(std::move(envelope)));
}

}  // namespace veyra::trust
