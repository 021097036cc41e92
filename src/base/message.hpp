// What worker threads tell the user-interface thread: a kind and a value.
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

enum class MessageKind {
    status,     // std::string: a Portuguese status text
    progress,   // double: percent, 0 to 100
    dlstat,     // DownloadStats
    vfstat,     // VerifyStats
    news,       // json::Value: the news list, or null when the fetch failed
    destaques,  // json::Value: the highlights feed
    streams,    // json::Value: the live-streams feed
    youtube,    // json::Value: the videos feed
    online,     // json::Value: the world-status object
    thumb,      // ThumbResult
    ready,      // std::string: the button label of the finished update
    article,    // ArticleBody: the open article's body, laid out off the user-interface thread
};

struct DownloadStats {
    std::int64_t done = 0;
    std::int64_t total = 0;
    double mb_per_second = 0.0;  // 1 MB = 1,000,000 bytes
    double seconds_left = 0.0;
};

struct VerifyStats {
    std::int64_t done = 0;
    std::int64_t total = 0;
    double seconds_left = 0.0;
};

struct ThumbResult {
    std::string address;
    std::shared_ptr<const render::Image> image;  // null: the thumbnail could not be had
};

struct ArticleBody {
    std::uint64_t generation = 0;  // the request it answers; only the latest one's is taken
    std::shared_ptr<const screen::MeasuredBody> body;
};

using MessageValue = std::variant<std::monostate, std::string, double, DownloadStats, VerifyStats, json::Value,
                                  ThumbResult, ArticleBody>;

struct Message {
    MessageKind kind;
    MessageValue value;
};

}  // namespace veyra
