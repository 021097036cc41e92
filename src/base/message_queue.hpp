// The one queue between the workers and the user-interface thread: unbounded, first in first out,
// many producers, one consumer that never waits.
//
// Threads: post from any thread; try_take from the user-interface thread.
#pragma once

#include <deque>
#include <optional>

#include "base/guarded.hpp"
#include "base/message.hpp"

namespace veyra {

class MessageQueue {
public:
    void post(Message message) {
        messages_.with_locked([&](auto& q) { q.push_back(std::move(message)); });
    }

    std::optional<Message> try_take() {
        return messages_.with_locked([](auto& q) -> std::optional<Message> {
            if (q.empty()) return std::nullopt;
            Message m = std::move(q.front());
            q.pop_front();
            return m;
        });
    }

private:
    Guarded<std::deque<Message>> messages_;
};

}  // namespace veyra
