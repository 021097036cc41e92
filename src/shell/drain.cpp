// Applying worker messages to the screen state, coalesced into at most one frame per pass.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <variant>

#include "base/trace.hpp"
#include "shell/launcher.hpp"

namespace veyra {

namespace {

// Formats in two passes, the first only measuring, so a text of any length fits. The attribute has
// the compiler check the arguments against the pattern at each call.
[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...) {
    std::va_list args;
    va_start(args, pattern);
    std::va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy, taken before it.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        // One byte more than the text, for the terminator vsnprintf writes; the second resize
        // drops it again.
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), pattern, again);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    return out;
}

// A document that is not an array becomes an empty list, so a malformed feed counts as arrived
// with nothing in it.
json::Array list_or_empty(const json::Value& document) {
    if (const json::Array* a = document.if_array()) return *a;
    return {};
}

json::Object object_or_empty(const json::Value& document) {
    if (const json::Object* o = document.if_object()) return *o;
    return {};
}

}  // namespace

std::string Launcher::_fmt_eta(double seconds) {
    // NaN is caught first: it fails every comparison below and would reach the cast to int, which
    // is undefined for it. Negative times end here too.
    if (std::isnan(seconds) || seconds < 3) return "quase la";
    if (seconds >= 90) {
        // Half-way minutes go to the even neighbour, as the status texts always have.
        const double minutes = std::nearbyint(std::min(seconds / 60.0, 1e9));
        return format("faltam ~%lld min", static_cast<long long>(minutes));
    }
    return format("faltam ~%ds", static_cast<int>(seconds));
}

// The message is taken by mutable reference so that texts and images can be moved out of it; it is
// spent afterwards. A message kind without a matching handler does not compile.
void Launcher::_apply(Message& message) {
    // Each kind bumps the versions of the state it changes: the kept strips are keyed on them.
    std::visit(Overloaded{
                   [this](StatusText& m) {
                       st.status = std::move(m.text);
                       ++_versions.status;
                   },
                   [this](const Progress& m) {
                       st.progress = m.percent;
                       ++_versions.status;
                   },
                   [this](const DownloadStats& s) {
                       ++_versions.status;
                       // 12 of 340 at 4.5 MB/s with 150 s left reads "12/340  ·  4.5 MB/s  ·
                       // faltam ~2 min". The casts matter, as a variadic call does not convert its
                       // arguments to what %lld expects.
                       st.status =
                           format("%lld/%lld  \u00b7  %.1f MB/s  \u00b7  %s", static_cast<long long>(s.done),
                                  static_cast<long long>(s.total), s.mb_per_second, _fmt_eta(s.seconds_left).c_str());
                   },
                   [this](const VerifyStats& s) {
                       ++_versions.status;
                       st.status = format("Conferindo %lld/%lld  \u00b7  %s", static_cast<long long>(s.done),
                                          static_cast<long long>(s.total), _fmt_eta(s.seconds_left).c_str());
                   },
                   [this](const NewsFeed& m) { st.news = list_or_empty(m.document); },
                   [this](const DestaquesFeed& m) { st.destaques = list_or_empty(m.document); },
                   [this](const StreamsFeed& m) { st.streams = list_or_empty(m.document); },
                   [this](const YoutubeFeed& m) { st.youtube = list_or_empty(m.document); },
                   [this](const OnlineFeed& m) {
                       st.online = object_or_empty(m.document);
                       ++_versions.online;
                   },
                   [this](ThumbResult& thumb) {
                       _thumb_inflight.erase(thumb.address);
                       // Stored as the address leaves the in-flight set, so _want_thumb finds it
                       // in one or the other and starts no second fetch.
                       _thumbs[thumb.address] = std::move(thumb.image);
                   },
                   [this](const UpdateReady&) {
                       // Opens the gate in _play, which ignores clicks until now.
                       ready = true;
                       st.progress = 100.0;
                       ++_versions.status;
                   },
                   [this](ArticleBody& laid) { _take_article_body(laid); },
               },
               message);
    _dirty = true;
}

void Launcher::_drain_pass() {
    // Empties the queue before drawing, so a burst of progress messages costs one frame.
    while (auto message = q->try_take())
        _apply(*message);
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
    // Armed only after the pass, so passes never overlap, and not at all once a message or click
    // has destroyed the window.
    if (!tk.destroyed()) tk.after(DRAIN_MS, [this] { _drain(); });
}

}  // namespace veyra
