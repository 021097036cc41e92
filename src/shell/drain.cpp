// Applying worker messages to the screen state, coalesced into at most one frame per pass.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "base/trace.hpp"
#include "shell/launcher.hpp"

namespace veyra {

namespace {

[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...) {
    std::va_list args;
    va_start(args, pattern);
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), pattern, again);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    return out;
}

json::Array list_or_empty(const MessageValue& value) {
    if (const auto* v = std::get_if<json::Value>(&value)) {
        if (const json::Array* a = v->if_array()) return *a;
    }
    return {};
}

json::Object object_or_empty(const MessageValue& value) {
    if (const auto* v = std::get_if<json::Value>(&value)) {
        if (const json::Object* o = v->if_object()) return *o;
    }
    return {};
}

}  // namespace

std::string Launcher::_fmt_eta(double seconds) {
    if (std::isnan(seconds) || seconds < 3) return "quase la";
    if (seconds >= 90) {
        // Half-way minutes go to the even neighbour, as the status texts always have.
        const double minutes = std::nearbyint(std::min(seconds / 60.0, 1e9));
        return format("faltam ~%lld min", static_cast<long long>(minutes));
    }
    return format("faltam ~%ds", static_cast<int>(seconds));
}

void Launcher::_apply(Message& message) {
    MessageValue& value = message.value;
    switch (message.kind) {
        case MessageKind::status:
            if (auto* text = std::get_if<std::string>(&value)) st.status = std::move(*text);
            break;
        case MessageKind::progress:
            if (const auto* p = std::get_if<double>(&value)) st.progress = *p;
            break;
        case MessageKind::dlstat:
            if (const auto* s = std::get_if<DownloadStats>(&value)) {
                st.status =
                    format("%lld/%lld  \u00b7  %.1f MB/s  \u00b7  %s", static_cast<long long>(s->done),
                           static_cast<long long>(s->total), s->mb_per_second, _fmt_eta(s->seconds_left).c_str());
            }
            break;
        case MessageKind::vfstat:
            if (const auto* s = std::get_if<VerifyStats>(&value)) {
                st.status = format("Conferindo %lld/%lld  \u00b7  %s", static_cast<long long>(s->done),
                                   static_cast<long long>(s->total), _fmt_eta(s->seconds_left).c_str());
            }
            break;
        case MessageKind::news:
            st.news = list_or_empty(value);
            break;
        case MessageKind::destaques:
            st.destaques = list_or_empty(value);
            break;
        case MessageKind::streams:
            st.streams = list_or_empty(value);
            break;
        case MessageKind::youtube:
            st.youtube = list_or_empty(value);
            break;
        case MessageKind::online:
            st.online = object_or_empty(value);
            break;
        case MessageKind::thumb:
            if (auto* thumb = std::get_if<ThumbResult>(&value)) {
                _thumb_inflight.erase(thumb->address);
                _thumbs[thumb->address] = std::move(thumb->image);
            }
            break;
        case MessageKind::ready:
            ready = true;
            st.progress = 100.0;
            break;
        case MessageKind::article:
            if (auto* laid = std::get_if<ArticleBody>(&value)) _take_article_body(*laid);
            break;
    }
    _dirty = true;
}

void Launcher::_drain_pass() {
    while (auto message = q->try_take()) {
        _bump_versions(*message);
        _apply(*message);
    }
    if (_dirty) {
        try {
            render();
        } catch (...) {
            // A frame that cannot be drawn must not stop the queue: the next message retries.
        }
    }
}

void Launcher::_drain() {
    {
        const trace::TaskTimer timer("drain");
        _drain_pass();
    }
    if (!tk.destroyed()) tk.after(DRAIN_MS, [this] { _drain(); });
}

}  // namespace veyra
