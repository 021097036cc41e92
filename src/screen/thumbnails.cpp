#include "screen/thumbnails.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <tuple>

#include "platform/platform.hpp"
#include "render/decode.hpp"
#include "render/surface.hpp"
#include "screen/community_thumbs.hpp"

namespace veyra::screen {

namespace {

// Cuts kept at once. The cards on screen need at most four; an earlier page's cuts are dropped
// with the rest when this fills, and made again if their page comes back.
constexpr std::size_t MAX_THUMB_CUTS = 32;

int surface_side(double logical) {
    const double v = logical * render::SS;
    if (!(v > 1)) return 1;
    return static_cast<int>(std::min(v, 32767.0));
}

void post_result(MessageQueue& queue, const std::string& url, std::shared_ptr<const render::Image> image) {
    queue.post(ThumbResult{url, std::move(image)});
}

}  // namespace

std::shared_ptr<const render::Image> ThumbCuts::cut(const std::string& address, const render::Image& picture, double w,
                                                    double h) {
    const int pw = surface_side(w);
    const int ph = surface_side(h);
    auto key = std::make_tuple(address, pw, ph);
    if (const auto kept = cuts_.find(key); kept != cuts_.end()) return kept->second;

    std::shared_ptr<const render::Image> made;
    try {
        made = std::make_shared<const render::Image>(cut_to_card(picture, pw, ph));
    } catch (const std::exception&) {
        // Kept as missing too, so that a picture that cannot be cut is not tried at every frame.
        made = nullptr;
    }
    if (cuts_.size() >= MAX_THUMB_CUTS) cuts_.clear();
    cuts_.emplace(std::move(key), made);
    return made;
}

void ThumbCuts::forget(const std::string& address) {
    std::erase_if(cuts_, [&](const auto& kept) { return std::get<0>(kept.first) == address; });
}

std::shared_ptr<const render::Image> thumb_for(const View& v, ThumbCuts& cuts, FrameOutput& out,
                                               const std::string& address, double w, double h) {
    if (address.empty()) return nullptr;
    const auto fetched = v.thumbs.find(address);
    if (fetched == v.thumbs.end()) {
        out.wanted_thumbs.push_back(address);
        return nullptr;
    }
    // A failed fetch stays failed for the rest of the run.
    if (!fetched->second) return nullptr;
    return cuts.cut(address, *fetched->second, w, h);
}

void start_thumbnail_fetch(const std::shared_ptr<MessageQueue>& q, const FetchThumbnail& fetch,
                           const std::string& url) {
    if (!fetch) {
        // Nothing to fetch with: the address fails at once, through the drain like any other.
        post_result(*q, url, nullptr);
        return;
    }
    try {
        std::thread([queue = q, fetch, url] { fetch_thumbnail(queue, fetch, url); }).detach();
    } catch (const std::exception&) {
        // No thread to be had: counted as a failed fetch, never tried again.
        post_result(*q, url, nullptr);
    }
}

void fetch_thumbnail(const std::shared_ptr<MessageQueue>& queue, const FetchThumbnail& fetch, const std::string& url) {
    std::shared_ptr<const render::Image> image;
    try {
        const std::string bytes = fetch(url);
        // Made RGB as it is decoded: transparency dropped, each pixel in the colour the file stores
        // for it, before any filter mixes transparent pixels into their neighbours.
        const render::Image decoded = render::decode_image(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), render::Transparency::drop);
        image = std::make_shared<const render::Image>(keep_for_cards(decoded));
    } catch (...) {
        // Unreachable, refused, not an image, too large: the card keeps its gradient.
        image = nullptr;
    }
    try {
        post_result(*queue, url, std::move(image));
    } catch (...) {
        // Out of memory even for the message: the address stays in flight and is never retried.
    }
    // The fetched bytes and the full-size decode are gone; the heap this thread used would keep
    // their pages for a thread that may never come.
    platform::return_free_memory();
}

}  // namespace veyra::screen
