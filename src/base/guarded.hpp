// State shared between threads lives inside a Guarded<T>: the only way in is with_locked, so no
// code can touch the data without holding its mutex.
#pragma once

#include <mutex>
#include <utility>

namespace veyra {

template <typename T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}

    template <typename Fn>
    decltype(auto) with_locked(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return std::forward<Fn>(fn)(value_);
    }

    template <typename Fn>
    decltype(auto) with_locked(Fn&& fn) const {
        std::lock_guard lock(mutex_);
        return std::forward<Fn>(fn)(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace veyra
