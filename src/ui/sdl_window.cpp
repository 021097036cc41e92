#include "ui/sdl_window.hpp"

#include <SDL.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/trace.hpp"
#include "ui/display_scale.hpp"

namespace veyra::ui {
namespace {

constexpr int kInitialWidth = 1000;
constexpr int kInitialHeight = 668;
// Even with nothing to do the loop looks up this often, so that a stalled wake-up never leaves the
// window deaf for long.
constexpr int kLongestWaitMs = 100;

// Exact round(v / 255) for every v a product of two bytes can reach.
constexpr std::uint32_t div255(std::uint32_t v) {
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// Premultiplied `src` laid over an opaque `dst`.
constexpr std::uint32_t over(std::uint32_t src, std::uint32_t dst) {
    const std::uint32_t alpha = src >> 24;
    if (alpha == 0xFF) return src;
    if (src == 0) return dst;
    const std::uint32_t keep = 255 - alpha;
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t channel = ((src >> shift) & 0xFF) + div255(((dst >> shift) & 0xFF) * keep);
        // A malformed image whose colour exceeds its alpha would otherwise spill into the next channel.
        out |= std::min<std::uint32_t>(channel, 0xFF) << shift;
    }
    return out;
}

// Rows actually present in the pixel block; a block shorter than its declared size is drawn only
// as far as it goes.
int usable_height(const Pixels& image) {
    if (image.width <= 0 || image.height <= 0) return 0;
    const auto rows = image.argb.size() / static_cast<std::size_t>(image.width);
    return static_cast<int>(std::min<std::size_t>(rows, static_cast<std::size_t>(image.height)));
}

// The icon given last, which windows made afterwards start with.
std::optional<Pixels>& default_icon() {
    static std::optional<Pixels> icon;
    return icon;
}

bool install_icon(SDL_Window* window, const Pixels& icon) {
    if (window == nullptr || icon.empty() || usable_height(icon) < icon.height) return false;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, icon.width, icon.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return false;
    if (SDL_LockSurface(surface) != 0) {
        SDL_FreeSurface(surface);
        return false;
    }
    // Window systems take icons with straight alpha.
    for (int y = 0; y < icon.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = 0; x < icon.width; ++x) {
            const std::uint32_t p = icon.at(x, y);
            const std::uint32_t alpha = p >> 24;
            std::uint32_t straight = 0;
            if (alpha != 0) {
                straight = alpha << 24;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const std::uint32_t c = (((p >> shift) & 0xFF) * 255 + alpha / 2) / alpha;
                    straight |= std::min<std::uint32_t>(c, 0xFF) << shift;
                }
            }
            row[x] = straight;
        }
    }
    SDL_UnlockSurface(surface);
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
    return true;
}

// Input handlers and timers belong to the launcher; whatever they throw stops at this boundary so
// that one failed frame or click never takes the window down with it.
template <typename F>
void shielded(F&& fn) {
    try {
        std::forward<F>(fn)();
    } catch (...) {
    }
}

std::optional<Key> key_of(SDL_Keycode code) {
    switch (code) {
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    default: return std::nullopt;
    }
}

}  // namespace

SdlWindow::SdlWindow(const std::string& title) {
    // Software presentation: without this SDL would build the window surface on an OpenGL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A launcher sitting on screen is no reason to keep the monitor awake, nor to switch off the
    // desktop's compositor.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");

    // The launcher has its own entry point rather than SDL's.
    SDL_SetMainReady();
    // Before the video starts: a second launcher looks for this window by its class.
    platform::register_toolkit_window_class();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        throw std::runtime_error(std::string("cannot start the video system: ") + SDL_GetError());
    }
    // Hidden and borderless until the launcher has given it its size, place, icon and taskbar
    // style and calls show(): the player never sees a decorated or centred frame, and the desktop
    // reads the window's identity when the window first appears, ignoring later changes.
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kInitialWidth,
                               kInitialHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    if (window_ == nullptr) {
        std::string message = std::string("cannot create the window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error(message);
    }
    window_id_ = SDL_GetWindowID(window_);

    // Only where SDL asks the window system itself does the global pointer position mean anything;
    // elsewhere it falls back to coordinates relative to the window.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string driver_name = driver != nullptr ? driver : "";
    global_pointer_reliable_ = driver_name == "x11" || driver_name == "windows" || driver_name == "cocoa";

    platform::apply_app_identity(window_);
    if (default_icon()) install_icon(window_, *default_icon());
    SDL_GetWindowPosition(window_, &last_position_.x, &last_position_.y);
}

SdlWindow::~SdlWindow() {
    destroy();
    if (arrow_cursor_ != nullptr) SDL_FreeCursor(arrow_cursor_);
    if (hand_cursor_ != nullptr) SDL_FreeCursor(hand_cursor_);
    // Balances the constructor's start; the video system closes its display connection once the
    // last window is gone, so a later window may open on another display.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::set_title(const std::string& title) {
    if (window_ != nullptr) SDL_SetWindowTitle(window_, title.c_str());
}

void SdlWindow::set_decorations(Decorations decorations) {
    if (window_ != nullptr) SDL_SetWindowBordered(window_, decorations == Decorations::On ? SDL_TRUE : SDL_FALSE);
}

void SdlWindow::set_geometry(int x, int y, int width, int height) {
    if (window_ == nullptr) return;
    SDL_SetWindowSize(window_, width, height);
    SDL_SetWindowPosition(window_, x, y);
    last_position_ = {x, y};
    redraw_all();
}

void SdlWindow::move(int x, int y) {
    if (window_ == nullptr) return;
    SDL_SetWindowPosition(window_, x, y);
    last_position_ = {x, y};
}

Point SdlWindow::position() const {
    if (window_ == nullptr) return last_position_;
    Point p;
    SDL_GetWindowPosition(window_, &p.x, &p.y);
    return p;
}

Size SdlWindow::screen_size() const {
    SDL_DisplayMode mode{};
    const int display = window_ != nullptr ? SDL_GetWindowDisplayIndex(window_) : -1;
    if (display >= 0 && SDL_GetDesktopDisplayMode(display, &mode) == 0) return {mode.w, mode.h};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) return {mode.w, mode.h};
    return {kInitialWidth, kInitialHeight};
}

double SdlWindow::display_scale() {
    const std::optional<std::string> variable = platform::environment_variable(SCALE_VARIABLE);
    const std::optional<double> desktop =
        variable ? std::nullopt : platform::desktop_scale(window_ != nullptr ? native_handle() : platform::NativeWindow{});
    const double scale = chosen_scale(variable ? std::optional<std::string_view>(*variable) : std::nullopt, desktop);
    scale_given_ = scale;
    return scale;
}

void SdlWindow::follow_display_scale() {
    // Until the launcher has asked once it sizes nothing by the scale, so there is nothing to follow.
    if (!scale_given_ || input_ == nullptr) return;
    const double before = *scale_given_;
    const double now = display_scale();
    if (now != before) shielded([&] { input_->on_display_scale(now); });
}

void SdlWindow::set_presentation(Presentation presentation) {
    const bool held = presentation == Presentation::Held;
    if (held == held_) return;
    held_ = held;
    if (!held_) redraw_all();
}

bool SdlWindow::set_icon(const Pixels& icon) {
    if (!install_icon(window_, icon)) return false;
    default_icon() = icon;
    return true;
}

void SdlWindow::set_background(std::uint32_t rgb) {
    rgb &= 0xFFFFFF;
    if (rgb == background_) return;
    background_ = rgb;
    redraw_all();
}

void SdlWindow::set_frame(const Pixels& frame) {
    frame_ = frame;
    redraw_all();
}

void SdlWindow::set_button_image(const Pixels* image) {
    const Rect before = button_rect();
    if (image != nullptr) {
        button_ = *image;
    } else {
        button_.reset();
    }
    const Rect after_change = button_rect();
    if (before.width == 0 || before.height == 0) {
        redraw(after_change);
    } else if (after_change.width == 0 || after_change.height == 0) {
        redraw(before);
    } else {
        const int left = std::min(before.x, after_change.x);
        const int top = std::min(before.y, after_change.y);
        const int right = std::max(before.x + before.width, after_change.x + after_change.width);
        const int bottom = std::max(before.y + before.height, after_change.y + after_change.height);
        redraw({left, top, right - left, bottom - top});
    }
}

void SdlWindow::place_button(int x, int y) {
    if (button_at_.x == x && button_at_.y == y) return;
    const Rect before = button_rect();
    button_at_ = {x, y};
    redraw(before);
    redraw(button_rect());
}

void SdlWindow::set_button_visibility(Visibility visibility) {
    const bool shown = visibility == Visibility::Shown;
    if (shown == button_shown_) return;
    // The area the button covers is the same either way, so take it while the button still counts.
    button_shown_ = true;
    const Rect area = button_rect();
    button_shown_ = shown;
    redraw(area);
}

void SdlWindow::raise_button() {
    // The button is composed after the frame on every redraw, so it is always on top already.
}

void SdlWindow::set_cursor(Cursor cursor) {
    SDL_Cursor*& slot = cursor == Cursor::Hand ? hand_cursor_ : arrow_cursor_;
    if (slot == nullptr) {
        slot = SDL_CreateSystemCursor(cursor == Cursor::Hand ? SDL_SYSTEM_CURSOR_HAND : SDL_SYSTEM_CURSOR_ARROW);
    }
    if (slot != nullptr) SDL_SetCursor(slot);
}

void SdlWindow::minimise() {
    if (window_ != nullptr) SDL_MinimizeWindow(window_);
}

void SdlWindow::withdraw() {
    if (window_ != nullptr) SDL_HideWindow(window_);
}

void SdlWindow::show() {
    if (window_ == nullptr) return;
    SDL_ShowWindow(window_);
    if (shown_before_) return;
    shown_before_ = true;
    // The first show asks for the foreground: a launcher started by the self-update's hidden
    // command interpreter would otherwise open behind whatever the player has in front. The
    // system grants it only where it allows (the old launcher handed its right over).
    SDL_RaiseWindow(window_);
    redraw_all();
}

bool SdlWindow::shown() const {
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0;
}

void SdlWindow::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    if (capturing_) {
        SDL_CaptureMouse(SDL_FALSE);
        capturing_ = false;
    }
    last_position_ = position();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    // Nothing will run them any more, and what they hold should not outlive the window.
    timers_ = {};
}

bool SdlWindow::destroyed() const { return destroyed_; }

void SdlWindow::after(int ms, std::function<void()> fn) {
    if (destroyed_ || !fn) return;
    timers_.push(Timer{Clock::now() + std::chrono::milliseconds(std::max(ms, 0)), next_sequence_++, std::move(fn)});
}

void SdlWindow::flush_pending() { SDL_PumpEvents(); }

platform::NativeWindow SdlWindow::native_handle() const {
    if (window_ == nullptr) return {};
    return platform::native_window_of(window_);
}

void SdlWindow::set_input_handler(InputHandler* handler) { input_ = handler; }

void SdlWindow::run() {
    SDL_Event event;
    while (!destroyed_) {
        const int budget = wait_budget_ms();
        const bool got = budget > 0 ? SDL_WaitEventTimeout(&event, budget) == 1 : SDL_PollEvent(&event) == 1;
        if (got) {
            dispatch(event);
            while (!destroyed_ && SDL_PollEvent(&event) == 1) dispatch(event);
        }
        run_due_timers();
    }
}

int SdlWindow::wait_budget_ms() const {
    if (timers_.empty()) return kLongestWaitMs;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(timers_.top().deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, kLongestWaitMs));
}

void SdlWindow::run_due_timers() {
    // Only what was due when this pass began: a timer that keeps re-arming itself for 0 ms would
    // otherwise keep the loop here and no event would ever be handled.
    const auto now = Clock::now();
    const std::uint64_t armed_before = next_sequence_;
    while (!destroyed_ && !timers_.empty()) {
        const Timer& top = timers_.top();
        if (top.deadline > now || top.sequence >= armed_before) break;
        // The comparator only looks at deadline and sequence, which moving leaves untouched.
        std::function<void()> fn = std::move(const_cast<Timer&>(top).fn);
        timers_.pop();
        shielded(fn);
    }
}

SdlWindow::Rect SdlWindow::button_rect() const {
    if (!button_shown_ || !button_ || button_->empty()) return {};
    return {button_at_.x, button_at_.y, button_->width, usable_height(*button_)};
}

void SdlWindow::redraw_all() { redraw({0, 0, 1 << 20, 1 << 20}); }

void SdlWindow::redraw(Rect area) {
    if (window_ == nullptr || held_ || area.width <= 0 || area.height <= 0) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;

    const int left = std::max(area.x, 0);
    const int top = std::max(area.y, 0);
    const int right = std::min(area.x + area.width, surface->w);
    const int bottom = std::min(area.y + area.height, surface->h);
    if (right <= left || bottom <= top) return;
    const int width = right - left;
    const int height = bottom - top;

    scratch_.assign(static_cast<std::size_t>(width) * height, 0xFF000000u | background_);
    const auto lay = [&](const Pixels& image, int image_x, int image_y) {
        const int rows = usable_height(image);
        const int from_x = std::max(left, image_x);
        const int to_x = std::min(right, image_x + image.width);
        const int from_y = std::max(top, image_y);
        const int to_y = std::min(bottom, image_y + rows);
        for (int y = from_y; y < to_y; ++y) {
            std::uint32_t* out = scratch_.data() + static_cast<std::size_t>(y - top) * width;
            const std::uint32_t* in = image.argb.data() + static_cast<std::size_t>(y - image_y) * image.width;
            for (int x = from_x; x < to_x; ++x) out[x - left] = over(in[x - image_x], out[x - left]);
        }
    };
    lay(frame_, 0, 0);
    if (button_shown_ && button_) lay(*button_, button_at_.x, button_at_.y);

    const bool locked = SDL_MUSTLOCK(surface);
    if (locked && SDL_LockSurface(surface) != 0) return;
    auto* target = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(top) * surface->pitch +
                   static_cast<std::ptrdiff_t>(left) * surface->format->BytesPerPixel;
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, scratch_.data(), width * 4, surface->format->format,
                      target, surface->pitch);
    if (locked) SDL_UnlockSurface(surface);

    const SDL_Rect changed{left, top, width, height};
    SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
}

PointerEvent SdlWindow::pointer_at(int x, int y, bool window_may_be_moving) const {
    PointerEvent event{x, y, 0, 0};
    if (window_may_be_moving && global_pointer_reliable_) {
        // While the left button is held the launcher drags the window, which moves under the
        // pointer; an event queued before the last move is relative to where the window was then.
        // Where the pointer is now is the screen position that keeps the window glued to it.
        SDL_GetGlobalMouseState(&event.screen_x, &event.screen_y);
        return event;
    }
    const Point origin = position();
    event.screen_x = origin.x + x;
    event.screen_y = origin.y + y;
    return event;
}

namespace {

// What the trace calls the handling of an event.
std::string_view task_name(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT: return "window event";
    case SDL_MOUSEBUTTONDOWN: return "pointer press";
    case SDL_MOUSEBUTTONUP: return "pointer release";
    case SDL_MOUSEMOTION: return "pointer motion";
    case SDL_MOUSEWHEEL: return "wheel";
    case SDL_KEYDOWN: return "key";
    default: return "event";
    }
}

}  // namespace

void SdlWindow::dispatch(const SDL_Event& event) {
    const trace::TaskTimer timer(task_name(event));
    const auto ours = [this](std::uint32_t id) { return id == 0 || id == window_id_; };
    const auto to_input = [this](auto&& call) {
        if (input_ != nullptr) shielded([&] { call(*input_); });
    };

    switch (event.type) {
    case SDL_QUIT:
        destroy();
        break;
    case SDL_WINDOWEVENT:
        if (!ours(event.window.windowID)) break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: destroy(); break;
        case SDL_WINDOWEVENT_EXPOSED:
            shielded([this] { redraw_all(); });
            // A monitor whose scale setting changed repaints its windows without moving them.
            follow_display_scale();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED: shielded([this] { redraw_all(); }); break;
        case SDL_WINDOWEVENT_MOVED:
            last_position_ = {event.window.data1, event.window.data2};
            // Windows moves a window that crossed to a monitor of another scale (WM_DPICHANGED)
            // and SDL keeps its size: the move is where the new scale shows.
            follow_display_scale();
            break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: follow_display_scale(); break;
        default: break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (!ours(event.button.windowID) || event.button.button != SDL_BUTTON_LEFT) break;
        // Holding the pointer keeps a drag alive when it leaves the window, as dragging the
        // borderless window by its frame does all the time.
        capturing_ = SDL_CaptureMouse(SDL_TRUE) == 0;
        to_input([&](InputHandler& h) { h.on_press(pointer_at(event.button.x, event.button.y, false)); });
        break;
    case SDL_MOUSEBUTTONUP:
        if (!ours(event.button.windowID) || event.button.button != SDL_BUTTON_LEFT) break;
        if (capturing_) {
            SDL_CaptureMouse(SDL_FALSE);
            capturing_ = false;
        }
        to_input([&](InputHandler& h) { h.on_release(pointer_at(event.button.x, event.button.y, true)); });
        break;
    case SDL_MOUSEMOTION: {
        if (!ours(event.motion.windowID)) break;
        const bool dragging = (event.motion.state & SDL_BUTTON_LMASK) != 0;
        const PointerEvent pointer = pointer_at(event.motion.x, event.motion.y, dragging);
        if (dragging) to_input([&](InputHandler& h) { h.on_drag(pointer); });
        to_input([&](InputHandler& h) { h.on_move(pointer); });
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (!ours(event.wheel.windowID)) break;
        const int y = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (y == 0) break;
        to_input([&](InputHandler& h) { h.on_wheel(y > 0 ? 1 : -1); });
        break;
    }
    case SDL_KEYDOWN: {
        if (!ours(event.key.windowID)) break;
        const std::optional<Key> key = key_of(event.key.keysym.sym);
        if (!key) break;
        // Held arrows and pages scroll on; a held Escape must not close one thing after another.
        if (event.key.repeat != 0 && *key == Key::Escape) break;
        to_input([&](InputHandler& h) { h.on_key(*key); });
        break;
    }
    default:
        break;
    }
}

}  // namespace veyra::ui
