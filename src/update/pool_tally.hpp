// What the threads of one pool share while it runs, and the messages they report from it.
//
// A report is made under the tally's lock, so reports follow the order of the counts in them; it
// is posted after that lock is released, in the same order: the thread that finds nobody posting
// posts every report waiting, those that others add meanwhile included, and the others leave
// theirs and go on. No thread waits for another to post, no report overtakes an earlier one, and
// no lock of the worker's is held while the queue is.
//
// Threads: update from any thread of the pool; take once the pool has ended.
#pragma once

#include <utility>
#include <vector>

#include "base/guarded.hpp"
#include "base/message_queue.hpp"

namespace veyra::update {

template <typename Tally>
class PoolTally {
public:
    PoolTally(MessageQueue& queue, Tally tally) : queue_(queue), state_(State{std::move(tally), {}, false}) {}

    // Calls `count(tally, reports)` under the lock; the messages it appends to `reports` are
    // posted after the lock is released, in the order of the calls.
    template <typename Count>
    void update(Count&& count) {
        const bool poster = state_.with_locked([&](State& s) {
            std::forward<Count>(count)(s.tally, s.waiting);
            if (s.posting || s.waiting.empty()) return false;
            s.posting = true;
            return true;
        });
        if (poster) post_waiting();
    }

    // The tally, once no thread of the pool is left to update it.
    Tally take() {
        return state_.with_locked([](State& s) { return std::move(s.tally); });
    }

private:
    struct State {
        Tally tally;
        std::vector<Message> waiting;  // made and not yet posted, in order
        bool posting = false;          // a thread is posting what waits
    };

    void post_waiting() {
        for (;;) {
            std::vector<Message> batch = state_.with_locked([](State& s) {
                std::vector<Message> taken;
                taken.swap(s.waiting);
                if (taken.empty()) s.posting = false;
                return taken;
            });
            if (batch.empty()) return;
            for (Message& message : batch)
                queue_.post(std::move(message));
        }
    }

    MessageQueue& queue_;
    Guarded<State> state_;
};

}  // namespace veyra::update
