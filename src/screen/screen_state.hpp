// The screen's model, `st`: what the frame shows. Owned by the user-interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json_value.hpp"
#include "screen/feed_slot.hpp"

namespace veyra {

// The article open in the article view.
struct Article {
    std::string tag;
    std::string data;
    std::string titulo;
    std::string texto;
    std::optional<int> scroll;      // absent in a new record: the article opens at the top
    std::optional<int> max_scroll;  // written by every frame that draws the article
};

struct ScreenState {
    std::string status = "Verificando arquivos...";
    double progress = 0.0;
    // Feeds: absent until their message arrives; then always a list (an object for `online`).
    FeedSlot<json::Array> news;
    FeedSlot<json::Array> destaques;
    FeedSlot<json::Array> streams;
    FeedSlot<json::Array> youtube;
    FeedSlot<json::Object> online;
    std::int64_t carousel = 0;  // taken modulo the slide count when drawn
    std::int64_t tw_page = 0;
    std::int64_t yt_page = 0;
    bool dropdown = false;
    std::optional<Article> modal;
};

}  // namespace veyra
