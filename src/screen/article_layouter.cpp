#include "screen/article_layouter.hpp"

#include <new>
#include <utility>
#include <vector>

#include "render/image.hpp"
#include "render/surface.hpp"
#include "screen/article_layout.hpp"

namespace veyra::screen {

ArticleLayouter::ArticleLayouter(std::shared_ptr<MessageQueue> queue, std::shared_ptr<const render::Font> font,
                                 double maxw)
    : queue_(std::move(queue)), font_(std::move(font)), maxw_(maxw), thread_([this] { run(); }) {}

ArticleLayouter::~ArticleLayouter() {
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
        next_.reset();
    }
    wanted_.store(0);
    wake_.notify_one();
    thread_.join();
}

void ArticleLayouter::request(std::uint64_t generation, std::shared_ptr<const std::string> texto) {
    {
        const std::lock_guard guard(lock_);
        // Wanted before the job can be seen: a thread awake for another reason could otherwise
        // take the job, finish a short text before this store and drop it as abandoned.
        wanted_.store(generation);
        next_ = Job{generation, std::move(texto)};
    }
    wake_.notify_one();
}

void ArticleLayouter::abandon(std::uint64_t generation) {
    const std::lock_guard guard(lock_);
    if (next_ && next_->generation == generation) next_.reset();
    std::uint64_t expected = generation;
    wanted_.compare_exchange_strong(expected, 0);
}

bool ArticleLayouter::posted(std::uint64_t generation) const {
    return posted_.load() == generation;
}

void ArticleLayouter::dispose(std::shared_ptr<const MeasuredBody> body) {
    {
        const std::lock_guard guard(lock_);
        disposals_.push_back(std::move(body));
    }
    wake_.notify_one();
}

void ArticleLayouter::run() {
    // Measuring needs a surface to measure on, never one that is drawn.
    render::Image scratch(8, 8);
    const render::ScaledDraw d = render::sdraw(scratch);
    while (true) {
        Job job;
        std::vector<std::shared_ptr<const MeasuredBody>> disposals;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || next_ || !disposals_.empty(); });
            if (stopping_) return;
            disposals.swap(disposals_);
            if (next_) {
                job = std::move(*next_);
                next_.reset();
            }
        }
        disposals.clear();
        if (!job.texto) continue;
        const auto abandoned = [this, generation = job.generation] { return wanted_.load() != generation; };
        try {
            auto body = std::make_shared<MeasuredBody>();
            body->texto = job.texto;
            try {
                body->layout = measured_body(d, *job.texto, *font_, maxw_, abandoned);
            } catch (const std::bad_alloc&) {
                // No memory for the lines: the article shows its title and date without a body.
                body->layout = BodyLayout{};
            }
            if (abandoned()) continue;
            queue_->post(ArticleBody{job.generation, std::move(body)});
        } catch (const std::bad_alloc&) {
            // Not even the message could be made: the article stays without its body, and the
            // window stops waiting for one.
        }
        posted_.store(job.generation);
    }
}

}  // namespace veyra::screen
