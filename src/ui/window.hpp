// The window toolkit as the launcher sees it: one borderless top-level window holding a canvas with
// two image items (the frame and the animated play button), pointer and key input, cursor shapes,
// and one-shot timers. SdlWindow is the real one; HeadlessWindow drives tests on a virtual clock.
//
// Threads: every member runs on the user-interface thread only, the thread that runs run().
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/platform.hpp"
#include "render/pixels.hpp"

namespace veyra::ui {

using render::Pixels;

struct Point {
    int x = 0;
    int y = 0;
};

struct Size {
    int width = 0;
    int height = 0;
};

// A pointer event: canvas coordinates and screen coordinates. A window reports its canvas in window
// pixels; the launcher turns them into logical pixels at the display's scale before any use.
struct PointerEvent {
    int x = 0;
    int y = 0;
    int screen_x = 0;
    int screen_y = 0;
};

enum class Cursor { Arrow, Hand };
enum class Key { Escape, Up, Down, PageUp, PageDown };
enum class Decorations { Off, On };
enum class Visibility { Hidden, Shown };
// Held: changes to the frame, the button and the geometry are kept but not shown until the window
// is live again, so that a change of scale never shows a frame at another size than the window's.
enum class Presentation { Held, Live };

// Receives the canvas's input. Installed once by the launcher.
class InputHandler {
public:
    virtual ~InputHandler() = default;
    virtual void on_press(const PointerEvent& event) = 0;    // left button pressed
    virtual void on_drag(const PointerEvent& event) = 0;     // motion with the left button held
    virtual void on_release(const PointerEvent& event) = 0;  // left button released
    virtual void on_move(const PointerEvent& event) = 0;     // any motion
    virtual void on_wheel(int delta) = 0;                    // positive: turned away from the user
    virtual void on_key(Key key) = 0;
    // The window now sits where the display's scale is `scale` (moved to another monitor, or the
    // monitor's setting changed); called only when it differs from the last display_scale().
    virtual void on_display_scale(double scale) = 0;
};

class Window {
public:
    virtual ~Window() = default;

    virtual void set_title(const std::string& title) = 0;
    virtual void set_decorations(Decorations decorations) = 0;
    virtual void set_geometry(int x, int y, int width, int height) = 0;
    virtual void move(int x, int y) = 0;
    [[nodiscard]] virtual Point position() const = 0;
    [[nodiscard]] virtual Size screen_size() const = 0;
    // The display's scale where the window is (1.0 = 100 %), made sane (ui/display_scale.hpp).
    [[nodiscard]] virtual double display_scale() = 0;
    virtual void set_presentation(Presentation presentation) = 0;
    // Also the default icon of later windows. Returns false when the toolkit refused it.
    virtual bool set_icon(const Pixels& icon) = 0;

    // The canvas: background colour, frame item at (0, 0), play-button item at its offset.
    virtual void set_background(std::uint32_t rgb) = 0;
    virtual void set_frame(const Pixels& frame) = 0;
    virtual void set_button_image(const Pixels* image) = 0;  // nullptr: the item shows nothing
    virtual void place_button(int x, int y) = 0;
    virtual void set_button_visibility(Visibility visibility) = 0;
    virtual void raise_button() = 0;

    virtual void set_cursor(Cursor cursor) = 0;
    virtual void minimise() = 0;
    // A window is made hidden; the first show() puts it on screen (and asks for the foreground)
    // once its size, place, icon and style are set, so that it is never seen in a passing state.
    virtual void withdraw() = 0;  // hide the window entirely
    virtual void show() = 0;      // show the new or withdrawn window
    [[nodiscard]] virtual bool shown() const = 0;  // on screen (minimised counts), not hidden
    // Ends the event loop; the window disappears. Safe to call more than once.
    virtual void destroy() = 0;
    [[nodiscard]] virtual bool destroyed() const = 0;

    // Runs `fn` once on the user-interface thread, `ms` milliseconds from now.
    virtual void after(int ms, std::function<void()> fn) = 0;
    // Lets the toolkit finish pending work so that the native window exists.
    virtual void flush_pending() = 0;
    [[nodiscard]] virtual platform::NativeWindow native_handle() const = 0;

    virtual void set_input_handler(InputHandler* handler) = 0;
    // Runs the event loop until destroy().
    virtual void run() = 0;
};

}  // namespace veyra::ui
