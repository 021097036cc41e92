// The web feeds as the screen takes them: one feed document (JSON text) read item by item the way
// the cards, the news list, the carousel and the server list read it, and, when asked, handed to
// the launcher as its worker would post it and drawn as a whole frame offscreen. The first byte
// chooses the feed and the screen's state: bits 0-2 the feed (news, highlights, streams, videos,
// world status), bit 3 the server list open, bit 4 the first news item opened as an article, bit 5
// the frame drawn; the second byte the carousel and card pages. The rest is the document.
//
// Threads: libFuzzer's one thread, which plays the user-interface thread.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include "base/json_text.hpp"
#include "fuzz_temp_dir.hpp"
#include "screen/community_items.hpp"
#include "screen/news_item.hpp"
#include "screen/world_status.hpp"
#include "shell/launcher.hpp"
#include "ui/headless_window.hpp"

namespace {

template <typename Kind>
veyra::Message message_of(veyra::json::Value document) {
    return Kind{std::move(document)};
}

using MakeMessage = veyra::Message (*)(veyra::json::Value document);

constexpr MakeMessage FEEDS[] = {&message_of<veyra::NewsFeed>, &message_of<veyra::DestaquesFeed>,
                                 &message_of<veyra::StreamsFeed>, &message_of<veyra::YoutubeFeed>,
                                 &message_of<veyra::OnlineFeed>};
constexpr std::size_t HIGHLIGHTS = 1;

veyra::Launcher& launcher() {
    static veyra::ui::HeadlessWindow window;
    static std::unique_ptr<veyra::Launcher> made = [] {
        // The launcher keeps its language choice in the client folder: a folder of our own.
        if (::setenv("MERIDAX_CLIENT_ROOT", veyra::fuzz::temp_dir().c_str(), 1) != 0) std::abort();
        veyra::LauncherServices services;
        services.open_browser = [](const std::string&) {};
        services.track = [](const std::string&, const std::string&) {};
        return std::make_unique<veyra::Launcher>(window, std::move(services));
    }();
    return *made;
}

void read_items(const veyra::json::Value& document) {
    const veyra::json::Array* items = document.if_array();
    if (items == nullptr) return;
    for (const veyra::json::Value& item : *items) {
        (void)veyra::screen::read_stream(item);
        (void)veyra::screen::read_video(item);
        (void)veyra::screen::news_field(item, "titulo");
    }
}

}  // namespace

// The launcher takes seconds to build under the sanitizers: built before the first input, so that
// the first input is not reported as slow.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)launcher();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    veyra::json::Value document;
    try {
        document = veyra::json::parse(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    } catch (const std::exception&) {
        return 0;
    }
    read_items(document);
    if (const veyra::json::Object* object = document.if_object()) {
        (void)veyra::screen::listed_worlds(veyra::screen::read_world_status(*object));
    }

    veyra::Launcher& l = launcher();
    // Every input starts from the same screen, so that a finding replays alone.
    l.st = veyra::ScreenState{};
    l._thumbs.clear();
    l._thumb_inflight.clear();
    l._caches.thumb_cuts.clear();
    l._imgtk = {};
    l.st.dropdown = (data[0] & 8U) != 0;
    l.st.carousel = data[1] & 7U;
    l.st.tw_page = (data[1] >> 3U) & 3U;
    l.st.yt_page = (data[1] >> 5U) & 7U;
    l._state_changed();
    const std::size_t feed = (data[0] & 7U) % std::size(FEEDS);
    if ((data[0] & 32U) == 0) {
        // A whole frame costs about a second under the sanitizers: most inputs stop at the
        // readers, and the flag lets the fuzzer reach the drawing when it pays.
        if (const veyra::json::Array* items = document.if_array(); items != nullptr && feed == HIGHLIGHTS) {
            l.st.destaques = *items;
            (void)l._carousel_slides();
        }
        return 0;
    }
    l.q->post(FEEDS[feed](document));
    l._drain();  // draws the frame, as the drain does for every feed that arrives
    if ((data[0] & 16U) != 0 && l.st.news && !l.st.news->empty()) l._open_modal(l.st.news->front());
    if (l._imgtk.width <= 0) std::abort();
    return 0;
}
