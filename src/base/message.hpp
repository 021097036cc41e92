// What worker threads tell the user-interface thread: one value of one of the types below. Each
// type is one kind of message, so a handler that std::visit's a Message and forgets a kind does
// not compile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "base/json_value.hpp"

namespace veyra::render {
class Image;
}

namespace veyra::screen {
struct MeasuredBody;
}

namespace veyra {

// status: a Portuguese status text.
struct StatusText {
    std::string text;
};

// progress: percent, 0 to 100.
struct Progress {
    double percent = 0.0;
};

// dlstat
struct DownloadStats {
    std::int64_t done = 0;
    std::int64_t total = 0;
    double mb_per_second = 0.0;  // 1 MB = 1,000,000 bytes
    double seconds_left = 0.0;
};

// vfstat
struct VerifyStats {
    std::int64_t done = 0;
    std::int64_t total = 0;
    double seconds_left = 0.0;
};

// The feeds pass their documents on as they came; the drain decides what a wrong type means.

// news: the news list, or null when the fetch failed.
struct NewsFeed {
    json::Value document;
};

// destaques: the highlights feed.
struct DestaquesFeed {
    json::Value document;
};

// streams: the live-streams feed.
struct StreamsFeed {
    json::Value document;
};

// youtube: the videos feed.
struct YoutubeFeed {
    json::Value document;
};

// online: the world-status object.
struct OnlineFeed {
    json::Value document;
};

// thumb
struct ThumbResult {
    std::string address;
    std::shared_ptr<const render::Image> image;  // null: the thumbnail could not be had
};

// ready: the button label of the finished update.
struct UpdateReady {
    std::string label;
};

// article: the open article's body, laid out off the user-interface thread.
struct ArticleBody {
    std::uint64_t generation = 0;  // the request it answers; only the latest one's is taken
    std::shared_ptr<const screen::MeasuredBody> body;
};

using Message = std::variant<StatusText, Progress, DownloadStats, VerifyStats, NewsFeed, DestaquesFeed, StreamsFeed,
                             YoutubeFeed, OnlineFeed, ThumbResult, UpdateReady, ArticleBody>;

// One callable made of several lambdas, one per kind, for std::visit.
template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace veyra
