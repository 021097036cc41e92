// The real window: one SDL2 window whose contents the launcher composes in software and hands to
// the window system as a finished image, with no renderer and no GPU involved.
//
// Threads: like every ui::Window, it lives on the thread that runs run(); that thread also made it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include "ui/window.hpp"

struct SDL_Window;
struct SDL_Cursor;
union SDL_Event;

namespace veyra::ui {

class SdlWindow final : public Window {
public:
    // Throws std::runtime_error (with SDL's own message) when there is no display to open a window
    // on, so that the caller chooses between a message and a quiet exit.
    explicit SdlWindow(const std::string& title = "Veyra 2");
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    void set_title(const std::string& title) override;
    void set_decorations(Decorations decorations) override;
    void set_geometry(int x, int y, int width, int height) override;
    void move(int x, int y) override;
    [[nodiscard]] Point position() const override;
    [[nodiscard]] Size screen_size() const override;
    [[nodiscard]] double display_scale() override;
    void set_presentation(Presentation presentation) override;
    bool set_icon(const Pixels& icon) override;

    void set_background(std::uint32_t rgb) override;
    void set_frame(const Pixels& frame) override;
    void set_button_image(const Pixels* image) override;
    void place_button(int x, int y) override;
    void set_button_visibility(Visibility visibility) override;
    void raise_button() override;

    void set_cursor(Cursor cursor) override;
    void minimise() override;
    void withdraw() override;
    void show() override;
    [[nodiscard]] bool shown() const override;
    void destroy() override;
    [[nodiscard]] bool destroyed() const override;

    void after(int ms, std::function<void()> fn) override;
    void flush_pending() override;
    [[nodiscard]] platform::NativeWindow native_handle() const override;

    void set_input_handler(InputHandler* handler) override;
    void run() override;

private:
    using Clock = std::chrono::steady_clock;

    struct Timer {
        Clock::time_point deadline;
        std::uint64_t sequence = 0;
        std::function<void()> fn;
    };
    // Orders the priority queue so that its top is the earliest deadline, ties going to the timer
    // armed first.
    struct LaterFirst {
        bool operator()(const Timer& a, const Timer& b) const {
            if (a.deadline != b.deadline) return a.deadline > b.deadline;
            return a.sequence > b.sequence;
        }
    };

    struct Rect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    void redraw_all();
    void redraw(Rect area);
    [[nodiscard]] Rect button_rect() const;
    [[nodiscard]] PointerEvent pointer_at(int x, int y, bool window_may_be_moving) const;
    void dispatch(const SDL_Event& event);
    void run_due_timers();
    // Tells the input handler when the display's scale is no longer the one it was last given.
    void follow_display_scale();
    [[nodiscard]] int wait_budget_ms() const;

    SDL_Window* window_ = nullptr;
    std::uint32_t window_id_ = 0;
    bool destroyed_ = false;
    bool global_pointer_reliable_ = false;
    bool capturing_ = false;
    bool shown_before_ = false;
    Point last_position_;
    std::optional<double> scale_given_;  // the last display_scale() answered
    bool held_ = false;

    std::uint32_t background_ = 0x080d12;
    Pixels frame_;
    std::optional<Pixels> button_;
    Point button_at_;
    bool button_shown_ = true;
    std::vector<std::uint32_t> scratch_;  // one composed area, reused between redraws

    SDL_Cursor* arrow_cursor_ = nullptr;
    SDL_Cursor* hand_cursor_ = nullptr;

    InputHandler* input_ = nullptr;

    std::priority_queue<Timer, std::vector<Timer>, LaterFirst> timers_;
    std::uint64_t next_sequence_ = 0;
};

}  // namespace veyra::ui
