// One feed of the screen state: absent until its message arrives, then its value, together with a
// revision that names that value. Frames are composed many times a second while a feed changes a
// few times per run, so the screen keys what it keeps (parsed worlds, finished cards, the title
// bar's strip) on the revision: comparing two numbers costs nothing, where comparing or copying
// a feed of megabytes at every frame would cost the frame.
//
// Every assignment takes a new revision from one counter of the process, so a revision never
// names two values, in one launcher or across several. The value is read only: to change it,
// assign a new one. A copy keeps its source's revision, since it holds the same value.
//
// Threads: the user-interface thread, which owns `st`; the counter itself may be bumped anywhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

namespace veyra {

namespace feed_detail {

inline std::uint64_t next_revision() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace feed_detail

template <class T>
class FeedSlot {
public:
    // Revision 0 is the absent feed, the same in every slot.
    FeedSlot() = default;
    FeedSlot(std::nullopt_t) {}
    FeedSlot(T value) : value_(std::move(value)), revision_(feed_detail::next_revision()) {}
    FeedSlot(std::optional<T> value) { assign(std::move(value)); }

    FeedSlot(const FeedSlot&) = default;
    FeedSlot& operator=(const FeedSlot&) = default;
    // A moved-from slot reads as absent, so that its revision never names a hollowed value.
    FeedSlot(FeedSlot&& other) noexcept : value_(std::move(other.value_)), revision_(other.revision_) { other.clear(); }
    FeedSlot& operator=(FeedSlot&& other) noexcept {
        if (this != &other) {
            value_ = std::move(other.value_);
            revision_ = other.revision_;
            other.clear();
        }
        return *this;
    }
    ~FeedSlot() = default;

    FeedSlot& operator=(std::nullopt_t) {
        clear();
        return *this;
    }
    FeedSlot& operator=(T value) {
        assign(std::optional<T>(std::move(value)));
        return *this;
    }
    FeedSlot& operator=(std::optional<T> value) {
        assign(std::move(value));
        return *this;
    }
    void reset() { clear(); }

    [[nodiscard]] bool has_value() const { return value_.has_value(); }
    explicit operator bool() const { return value_.has_value(); }
    [[nodiscard]] const T& operator*() const { return *value_; }
    [[nodiscard]] const T* operator->() const { return &*value_; }
    [[nodiscard]] const std::optional<T>& value() const { return value_; }
    operator const std::optional<T>&() const { return value_; }  // NOLINT(google-explicit-constructor)

    [[nodiscard]] std::uint64_t revision() const { return revision_; }

private:
    void assign(std::optional<T> value) {
        value_ = std::move(value);
        revision_ = value_ ? feed_detail::next_revision() : 0;
    }
    void clear() {
        value_.reset();
        revision_ = 0;
    }

    std::optional<T> value_;
    std::uint64_t revision_ = 0;
};

}  // namespace veyra
