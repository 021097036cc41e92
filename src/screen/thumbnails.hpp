// Card thumbnails: each address is fetched and decoded once per run on a short thread of its own,
// handed to the user-interface thread through the queue (the launcher's drain stores it), and cut
// to each card size the first time a card of that size shows it.
//
// Threads: ThumbCuts and thumb_for on the user-interface thread while a frame is drawn;
// start_thumbnail_fetch from the user-interface thread, and the thread it starts touches nothing
// but its copies and the queue.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "base/message_queue.hpp"
#include "render/image.hpp"
#include "screen/frame_output.hpp"
#include "screen/view.hpp"

namespace veyra::screen {

// Fetches one thumbnail's bytes; raises on any failure.
using FetchThumbnail = std::function<std::string(const std::string& address)>;

// Thumbnails already cut to a card size: (address, surface width, surface height) -> the cut, or
// null for a picture that could not be cut (so that it is not tried at every frame).
class ThumbCuts {
public:
    // The cut of `picture`, fetched from `address`, to w x h logical pixels; made on first use.
    [[nodiscard]] std::shared_ptr<const render::Image> cut(const std::string& address, const render::Image& picture,
                                                           double w, double h);
    // Drops the cuts of `address`, or all of them.
    void forget(const std::string& address);
    void clear() { cuts_.clear(); }
    [[nodiscard]] std::size_t size() const { return cuts_.size(); }

private:
    std::map<std::tuple<std::string, int, int>, std::shared_ptr<const render::Image>> cuts_;
};

// The thumbnail of `address` cut to w x h logical pixels with rounded corners, or null while it is
// not here (then the address is added to the wanted thumbnails) or when its fetch failed.
[[nodiscard]] std::shared_ptr<const render::Image> thumb_for(const View& v, ThumbCuts& cuts, FrameOutput& out,
                                                             const std::string& address, double w, double h);

// Fetches and decodes `url` on a thread of its own and posts the result (`thumb`) on `q`. Without a
// fetch function, or without a thread to be had, the address fails at once, through the queue
// like any other.
void start_thumbnail_fetch(const std::shared_ptr<MessageQueue>& q, const FetchThumbnail& fetch, const std::string& url);

// What the thumbnail thread does for `url`; holds only copies, so the launcher may be gone when it
// ends.
void fetch_thumbnail(const std::shared_ptr<MessageQueue>& queue, const FetchThumbnail& fetch, const std::string& url);

}  // namespace veyra::screen
