/*
 * Fetches the web feeds and hands each result to the queue as a typed message, and sends click
 * metrics on detached threads. _fetch_content walks a table one request after another, so a slow
 * feed delays those below it. Failures stay inside these functions: a content feed turns into an
 * empty document, the news into null, and a metric is dropped.
 */
#include "feeds/content.hpp"

#include <atomic>
#include <thread>

namespace veyra::feeds {

namespace {

struct Feed {
    // A pointer to member, so the table can be constant while the address is read from whichever
    // Endpoints the caller passes.
    std::string net::Endpoints::*address;
    Message (*message)(json::Value document);
    json::Type empty_type;
};

// Gives each feed kind a plain function of the same signature, which the table can store.
template <typename Kind>
Message message_of(json::Value document) {
    return Kind{std::move(document)};
}

constexpr Feed CONTENT_FEEDS[] = {
    {&net::Endpoints::destaques, &message_of<DestaquesFeed>, json::Type::array},
    {&net::Endpoints::parceiros, &message_of<StreamsFeed>, json::Type::array},
    {&net::Endpoints::youtube, &message_of<YoutubeFeed>, json::Type::array},
    {&net::Endpoints::online, &message_of<OnlineFeed>, json::Type::object},
};

std::atomic<int> in_flight{0};

}  // namespace

void _fetch_content(MessageQueue& queue, const net::Endpoints& endpoints, const net::RequestOptions& options) {
    for (const Feed& feed : CONTENT_FEEDS) {
        // Set before the request: when http_get_json throws, the assignment never happens and this
        // empty value is what gets posted.
        json::Value document = feed.empty_type == json::Type::array ? json::Value(json::Array{})
                                                                    : json::Value(json::Object{});
        try {
            document = net::http_get_json(endpoints.*feed.address, options);
        } catch (...) {
            // A failed feed shows as an empty one; the others still come.
        }
        queue.post(feed.message(std::move(document)));
    }
}

std::function<void(MessageQueue&)> news_fetcher(net::Endpoints endpoints, net::RequestOptions options) {
    // The closure owns its endpoints and options because it may run after the caller's copies are
    // gone.
    return [endpoints = std::move(endpoints), options = std::move(options)](MessageQueue& queue) {
        fetch_news(queue, endpoints, options);
    };
}

void fetch_news(MessageQueue& queue, const net::Endpoints& endpoints, const net::RequestOptions& options) {
    json::Value news;  // null: the fetch failed
    try {
        const json::Value document = net::http_get_json(endpoints.news, options);
        const json::Value* list = document.find("noticias");
        // `list` points into `document`, so the member is copied out before the document is
        // destroyed at the end of the block. A document that is no object also gives a null
        // pointer here, hence an empty list rather than null.
        news = list != nullptr ? *list : json::Value(json::Array{});
    } catch (...) {
    }
    queue.post(NewsFeed{std::move(news)});
}

void track(const std::string& rede, const std::string& canal, const std::string& metric_url,
           const net::RequestOptions& options) {
    // Counted before the thread exists, so metrics_in_flight cannot read zero between the launch
    // and the request.
    ++in_flight;
    try {
        // Everything is captured by value, since the detached thread can outlive the references
        // given to track.
        std::thread([rede, canal, metric_url, options] {
            try {
                // An exception leaving a thread's function would end the process, so it is caught
                // inside the thread, and the decrement below still runs.
                net::http_post_bytes(metric_url, json::Value(json::Object{{"rede", rede}, {"canal", canal}}), options);
            } catch (...) {
            }
            --in_flight;
        }).detach();
    } catch (...) {
        // No thread to spare: the metric is lost, the click still opens its page.
        --in_flight;
    }
}

int metrics_in_flight() { return in_flight.load(); }

}  // namespace veyra::feeds
