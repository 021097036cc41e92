// The web feeds behind the screen, fetched once per start, and the click metric.
//
// Threads: _fetch_content runs on the content worker, fetch_news on the update worker, track
// starts its own thread. None touches the launcher; results travel as queue messages.
#pragma once

#include <functional>
#include <string>

#include "base/message_queue.hpp"
#include "net/endpoints.hpp"
#include "net/http.hpp"

namespace veyra::feeds {

// The highlights, live streams, videos and world status, in that order, each posted as soon as
// it arrives; a failed feed is posted as an empty list (an empty object for the world status).
void _fetch_content(MessageQueue& queue, const net::Endpoints& endpoints = net::endpoints(),
                    const net::RequestOptions& options = net::default_request_options());
// fetch_news from these endpoints with these options, as the update worker's settings take it.
std::function<void(MessageQueue&)> news_fetcher(net::Endpoints endpoints, net::RequestOptions options);

// The news list for the update worker: the document's "noticias" member, an empty list for a
// document without one or of another type, none (a null value) when the fetch failed.
void fetch_news(MessageQueue& queue, const net::Endpoints& endpoints = net::endpoints(),
                const net::RequestOptions& options = net::default_request_options());

// Posts one click metric {"rede", "canal"} in the background and returns at once. Failures are
// dropped without a trace.
void track(const std::string& rede, const std::string& canal, const std::string& metric_url = net::METRICA_URL(),
           const net::RequestOptions& options = net::default_request_options());

// Metric threads that have not finished yet. The launcher never waits for them (the process ends
// without joining); a test does, so that its process does not end under a running request.
int metrics_in_flight();

}  // namespace veyra::feeds
