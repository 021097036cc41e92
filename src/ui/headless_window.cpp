/*
 * Keeps a window's state in memory: setters store what they are given, injected input goes
 * straight to the registered handler, and timers run on a clock that only advance and run move.
 * New frames, geometry and presentation changes end in present, which compares the frame's size
 * with the window's. Without a handler, input and scale changes reach nobody.
 */
#include "ui/headless_window.hpp"

namespace veyra::ui {

HeadlessWindow::HeadlessWindow(Size screen, double scale) : screen_(screen), scale_(scale) {}

void HeadlessWindow::change_display_scale(double scale) {
    scale_ = scale;
    if (handler_ != nullptr) handler_->on_display_scale(scale);
}

// While held, frame and size can change one after the other without a mismatch being counted;
// leaving Held compares the final pair.
void HeadlessWindow::set_presentation(Presentation presentation) {
    held_ = presentation == Presentation::Held;
    present();
}

void HeadlessWindow::present() {
    if (held_ || !frame_) return;
    if (frame_->width != size_.width || frame_->height != size_.height) ++frames_at_wrong_size_;
}

void HeadlessWindow::set_decorations(Decorations decorations) { decorations_ = decorations; }

void HeadlessWindow::set_geometry(int x, int y, int width, int height) {
    position_ = {x, y};
    size_ = {width, height};
    present();
}

bool HeadlessWindow::set_icon(const Pixels& icon) {
    icon_ = icon;
    return true;
}

void HeadlessWindow::set_frame(const Pixels& frame) {
    frame_ = frame;
    ++frames_shown_;
    present();
}

void HeadlessWindow::set_button_image(const Pixels* image) {
    if (image != nullptr) {
        button_image_ = *image;
    } else {
        button_image_.reset();
    }
}

void HeadlessWindow::minimise() { minimised_ = true; }

void HeadlessWindow::show() {
    withdrawn_ = false;
    ++shows_;
    // Later calls leave this snapshot alone. frames_shown_ counts set_frame calls, including those
    // made while held.
    if (!first_show_) first_show_ = FirstShow{decorations_, position_, size_, frames_shown_, icon_.has_value()};
}

void HeadlessWindow::after(int ms, std::function<void()> fn) {
    // The sequence number makes each key unique; without it, emplace would drop a second timer
    // with the same deadline.
    timers_.emplace(std::make_pair(now_ms_ + std::max(ms, 0), sequence_++), std::move(fn));
}

void HeadlessWindow::advance(std::int64_t ms) {
    const std::int64_t until = now_ms_ + ms;
    while (!timers_.empty() && timers_.begin()->first.first <= until) {
        // The timer leaves the map before it runs, so its callback can arm others freely. The
        // clock stands at its deadline meanwhile: under advance(100) from 0, a 30 ms timer that
        // re-arms itself runs at 30, 60 and 90.
        auto node = timers_.extract(timers_.begin());
        now_ms_ = node.key().first;
        node.mapped()();
    }
    now_ms_ = until;
}

void HeadlessWindow::run() {
    // Also ends once no timer is left, since nothing else here could wake the loop.
    while (!destroyed_ && !timers_.empty()) {
        auto node = timers_.extract(timers_.begin());
        now_ms_ = node.key().first;
        node.mapped()();
    }
}

PointerEvent HeadlessWindow::event_at(int x, int y) const {
    return PointerEvent{x, y, position_.x + x, position_.y + y};
}

void HeadlessWindow::press(int x, int y) {
    button_held_ = true;
    if (handler_ != nullptr) handler_->on_press(event_at(x, y));
}

void HeadlessWindow::drag_to(int x, int y) {
    if (handler_ == nullptr) return;
    // With the button held, one movement reaches the handler twice, as a drag and then as a move.
    if (button_held_) handler_->on_drag(event_at(x, y));
    handler_->on_move(event_at(x, y));
}

void HeadlessWindow::release(int x, int y) {
    button_held_ = false;
    if (handler_ != nullptr) handler_->on_release(event_at(x, y));
}

void HeadlessWindow::move_pointer(int x, int y) { drag_to(x, y); }

void HeadlessWindow::click(int x, int y) {
    press(x, y);
    release(x, y);
}

void HeadlessWindow::wheel(int delta) {
    if (handler_ != nullptr) handler_->on_wheel(delta);
}

void HeadlessWindow::key(Key k) {
    if (handler_ != nullptr) handler_->on_key(k);
}

}  // namespace veyra::ui
