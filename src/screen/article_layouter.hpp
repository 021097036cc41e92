// Lays article bodies out on a thread of its own, so that a body of megabytes never holds the
// window: the user-interface thread asks, goes on drawing, and takes the result from the message
// queue (`article`) when it comes.
//
// The thread measures with a font of its own, never one of the frame's: a font's FreeType face and
// HarfBuzz font are not made to be used by two threads at once, and the frame's fonts are used by
// the user-interface thread at any time. Its font is made by the caller, on the user-interface
// thread, because FreeType makes faces of one library one at a time. It is the same face at the
// same size as the frame's, so the lines come out exactly as they would there.
//
// Threads: request, abandon, posted and dispose from the user-interface thread; the layout on the
// layouter's own thread, which touches only its font, its copy of the text and the queue.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/message_queue.hpp"
#include "render/font.hpp"

namespace veyra::screen {

struct MeasuredBody;

class ArticleLayouter {
public:
    // Starts the thread; throws std::system_error when there is none to be had.
    ArticleLayouter(std::shared_ptr<MessageQueue> queue, std::shared_ptr<const render::Font> font, double maxw);
    // Abandons the layout under way and waits for the thread to end.
    ~ArticleLayouter();
    ArticleLayouter(const ArticleLayouter&) = delete;
    ArticleLayouter& operator=(const ArticleLayouter&) = delete;

    // Lays `texto` out (already cut by body_text) and posts it under `generation`, which grows with
    // every request. A request not yet begun is replaced; one under way is abandoned.
    void request(std::uint64_t generation, std::shared_ptr<const std::string> texto);
    // Drops the request of `generation` if it is still the latest, begun or not.
    void abandon(std::uint64_t generation);
    // Whether the result of `generation` is on the queue.
    [[nodiscard]] bool posted(std::uint64_t generation) const;
    // Lets the layouter's thread free `body`: the lines of a long article are tens of thousands of
    // allocations, which the window should not spend a frame's time on.
    void dispose(std::shared_ptr<const MeasuredBody> body);

private:
    struct Job {
        std::uint64_t generation = 0;
        std::shared_ptr<const std::string> texto;
    };
    void run();

    std::shared_ptr<MessageQueue> queue_;
    std::shared_ptr<const render::Font> font_;
    double maxw_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::optional<Job> next_;  // guarded by lock_
    std::vector<std::shared_ptr<const MeasuredBody>> disposals_;  // guarded by lock_
    bool stopping_ = false;    // guarded by lock_
    // The generation still wanted (0: none); work for any other is abandoned.
    std::atomic<std::uint64_t> wanted_{0};
    std::atomic<std::uint64_t> posted_{0};
    std::thread thread_;  // last: it starts once everything above is made
};

}  // namespace veyra::screen
