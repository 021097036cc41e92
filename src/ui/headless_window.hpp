// A window without a display: it records what the launcher shows, takes injected input and runs
// timers on a virtual clock, so timer and input behaviour can be tested deterministically.
//
// Threads: the user-interface thread only, like every window.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/window.hpp"

namespace veyra::ui {

class HeadlessWindow final : public Window {
public:
    explicit HeadlessWindow(Size screen = {1920, 1080}, double scale = 1.0);

    void set_title(const std::string& title) override { title_ = title; }
    void set_decorations(Decorations decorations) override;
    void set_geometry(int x, int y, int width, int height) override;
    void move(int x, int y) override { position_ = {x, y}; }
    [[nodiscard]] Point position() const override { return position_; }
    [[nodiscard]] Size screen_size() const override { return screen_; }
    [[nodiscard]] double display_scale() override { return scale_; }
    void set_presentation(Presentation presentation) override;
    bool set_icon(const Pixels& icon) override;

    void set_background(std::uint32_t rgb) override { background_ = rgb; }
    void set_frame(const Pixels& frame) override;
    void set_button_image(const Pixels* image) override;
    void place_button(int x, int y) override { button_position_ = {x, y}; }
    void set_button_visibility(Visibility visibility) override { button_visibility_ = visibility; }
    void raise_button() override { ++button_raises_; }

    void set_cursor(Cursor cursor) override { cursor_ = cursor; }
    void minimise() override;
    void withdraw() override { withdrawn_ = true; }
    void show() override;
    [[nodiscard]] bool shown() const override { return !withdrawn_; }
    void destroy() override { destroyed_ = true; }
    [[nodiscard]] bool destroyed() const override { return destroyed_; }

    void after(int ms, std::function<void()> fn) override;
    void flush_pending() override {}
    [[nodiscard]] platform::NativeWindow native_handle() const override { return {}; }
    void set_input_handler(InputHandler* handler) override { handler_ = handler; }
    // Runs every timer in deadline order until destroy(); only for tests that expect an end.
    void run() override;

    // ---- the virtual clock ----
    [[nodiscard]] std::int64_t now_ms() const { return now_ms_; }
    // Moves the clock forward, running each timer that falls due, in order.
    void advance(std::int64_t ms);
    [[nodiscard]] std::size_t pending_timers() const { return timers_.size(); }

    // The window now sits where the display's scale is `scale`: the input handler is told.
    void change_display_scale(double scale);

    // ---- injected input (window pixels; screen coordinates follow from the position) ----
    void press(int x, int y);
    void drag_to(int x, int y);
    void release(int x, int y);
    void move_pointer(int x, int y);
    void click(int x, int y);
    void wheel(int delta);
    void key(Key k);

    // ---- what the launcher showed ----
    [[nodiscard]] std::size_t frames_shown() const { return frames_shown_; }
    [[nodiscard]] const std::optional<Pixels>& last_frame() const { return frame_; }
    [[nodiscard]] Cursor cursor() const { return cursor_; }
    [[nodiscard]] Decorations decorations() const { return decorations_; }
    [[nodiscard]] bool minimised() const { return minimised_; }
    [[nodiscard]] bool withdrawn() const { return withdrawn_; }
    // What the window was like the first time it appeared; empty while it never has.
    struct FirstShow {
        Decorations decorations = Decorations::On;
        Point position;
        Size size;
        std::size_t frames_before = 0;
        bool had_icon = false;
    };
    [[nodiscard]] const std::optional<FirstShow>& first_show() const { return first_show_; }
    [[nodiscard]] std::size_t shows() const { return shows_; }
    [[nodiscard]] Visibility button_visibility() const { return button_visibility_; }
    [[nodiscard]] Point button_position() const { return button_position_; }
    [[nodiscard]] bool has_button_image() const { return button_image_.has_value(); }
    [[nodiscard]] const std::optional<Pixels>& button_image() const { return button_image_; }
    [[nodiscard]] bool has_icon() const { return icon_.has_value(); }
    [[nodiscard]] Size window_size() const { return size_; }
    [[nodiscard]] const std::string& title() const { return title_; }
    [[nodiscard]] std::uint32_t background() const { return background_; }
    // How often the window would have shown a frame whose size was not its own.
    [[nodiscard]] std::size_t frames_at_wrong_size() const { return frames_at_wrong_size_; }

private:
    [[nodiscard]] PointerEvent event_at(int x, int y) const;
    // What the screen would show now, counted when its size is wrong.
    void present();

    Size screen_;
    double scale_;
    bool held_ = false;
    std::size_t frames_at_wrong_size_ = 0;
    std::string title_;
    Decorations decorations_ = Decorations::On;
    Point position_;
    Size size_;
    std::optional<Pixels> icon_;
    std::uint32_t background_ = 0;
    std::optional<Pixels> frame_;
    std::size_t frames_shown_ = 0;
    std::optional<Pixels> button_image_;
    Point button_position_;
    Visibility button_visibility_ = Visibility::Shown;
    std::size_t button_raises_ = 0;
    Cursor cursor_ = Cursor::Arrow;
    bool minimised_ = false;
    bool withdrawn_ = true;  // made hidden, as every toolkit window is
    std::optional<FirstShow> first_show_;
    std::size_t shows_ = 0;
    bool destroyed_ = false;
    bool button_held_ = false;
    InputHandler* handler_ = nullptr;

    std::int64_t now_ms_ = 0;
    std::uint64_t sequence_ = 0;
    // (deadline, arming order) -> callback: equal deadlines run in the order they were armed.
    std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> timers_;
};

}  // namespace veyra::ui
