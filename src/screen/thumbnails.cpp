// Card thumbnails: each address is fetched and decoded once per run on a short thread of its own,
// handed to the user-interface thread through the queue (the drain stores it), and cut to each
// card size the first time a card of that size shows it.
//
// Threads: `_thumb` and `_want_thumb` run on the user-interface thread while a frame is drawn;
// `_fetch_thumb` runs on a thumbnail thread and touches nothing but its copies and the queue.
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
#include "shell/launcher.hpp"

namespace veyra {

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

std::shared_ptr<const render::Image> Launcher::_thumb(const std::string& url, double w, double h) {
    if (url.empty()) return nullptr;
    const auto cached = _thumbs.find(url);
    if (cached == _thumbs.end()) {
        _want_thumb(url);
        return nullptr;
    }
    // A failed fetch stays failed for the rest of the run.
    if (!cached->second) return nullptr;

    const int pw = surface_side(w);
    const int ph = surface_side(h);
    auto key = std::make_tuple(url, pw, ph);
    if (const auto cut = _thumb_cuts.find(key); cut != _thumb_cuts.end()) return cut->second;

    std::shared_ptr<const render::Image> cut;
    try {
        cut = std::make_shared<const render::Image>(screen::cut_to_card(*cached->second, pw, ph));
    } catch (const std::exception&) {
        // Kept as missing too, so that a picture that cannot be cut is not tried at every frame.
        cut = nullptr;
    }
    if (_thumb_cuts.size() >= MAX_THUMB_CUTS) _thumb_cuts.clear();
    _thumb_cuts.emplace(std::move(key), cut);
    return cut;
}

void Launcher::_want_thumb(const std::string& url) {
    if (url.empty() || _thumbs.contains(url) || _thumb_inflight.contains(url)) return;
    _thumb_inflight.insert(url);
    if (!services_.fetch_thumbnail) {
        // Nothing to fetch with: the address fails at once, through the drain like any other.
        post_result(*q, url, nullptr);
        return;
    }
    try {
        std::thread([queue = q, fetch = services_.fetch_thumbnail, url] { _fetch_thumb(queue, fetch, url); }).detach();
    } catch (const std::exception&) {
        // No thread to be had: counted as a failed fetch, never tried again.
        post_result(*q, url, nullptr);
    }
}

void Launcher::_fetch_thumb(const std::shared_ptr<MessageQueue>& queue,
                            const std::function<std::string(const std::string&)>& fetch, const std::string& url) {
    std::shared_ptr<const render::Image> image;
    try {
        const std::string bytes = fetch(url);
        // Made RGB as it is decoded: transparency dropped, each pixel in the colour the file stores
        // for it, before any filter mixes transparent pixels into their neighbours.
        const render::Image decoded = render::decode_image(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), render::Transparency::drop);
        image = std::make_shared<const render::Image>(screen::keep_for_cards(decoded));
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

}  // namespace veyra
