// The SDL window on a private X server: what it draws is read back from the screen, and input is
// produced by xdotool as a user would produce it.
#include "ui/sdl_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

#include "platform/platform.hpp"
#include "support/environment_scope.hpp"
#include "support/xvfb.hpp"

namespace veyra::ui {
namespace {

using Clock = std::chrono::steady_clock;

std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

// The whole X screen as the user would see it.
class Screenshot {
public:
    static Screenshot take() {
        Screenshot shot;
        const std::string ppm = output_of("import -silent -window root -depth 8 ppm:- 2>/dev/null");
        std::istringstream header(ppm);
        std::string magic;
        int maximum = 0;
        header >> magic >> shot.width_ >> shot.height_ >> maximum;
        const auto start = static_cast<std::size_t>(header.tellg()) + 1;
        if (magic != "P6" || maximum != 255 || ppm.size() < start + 3u * shot.width_ * shot.height_) return {};
        shot.rgb_ = ppm.substr(start);
        return shot;
    }

    // 0xRRGGBB at a screen position; nullopt outside the screen or when capture failed.
    [[nodiscard]] std::optional<std::uint32_t> at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_ || rgb_.empty()) return std::nullopt;
        const auto i = 3 * (static_cast<std::size_t>(y) * width_ + x);
        const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(rgb_[k])); };
        return byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::string rgb_;
};

// A premultiplied pixel over an opaque colour, worked out in floating point.
std::uint32_t blended(std::uint32_t premultiplied, std::uint32_t rgb) {
    const double keep = 1.0 - (premultiplied >> 24) / 255.0;
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double c = ((premultiplied >> shift) & 0xFF) + ((rgb >> shift) & 0xFF) * keep;
        out |= static_cast<std::uint32_t>(std::lround(c)) << shift;
    }
    return out;
}

std::string hex(std::optional<std::uint32_t> rgb) {
    if (!rgb) return "nothing";
    char text[8];
    std::snprintf(text, sizeof text, "%06X", *rgb);
    return text;
}

class SdlWindowOnXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!veyra::testing::Xvfb::program()) GTEST_SKIP() << "Xvfb is not installed";
        server_.emplace();
        env_.set("DISPLAY", server_->display());
        platform::set_app_identity("veyra2-window-itest");
        window_.emplace();
        window_->show();
    }

    [[nodiscard]] std::string window_id() { return std::to_string(window_->native_handle().value); }

    // Runs the loop; should it never end on its own, the test fails instead of hanging.
    void run_with_watchdog() {
        bool fired = false;
        window_->after(15'000, [&] {
            fired = true;
            window_->destroy();
        });
        window_->run();
        EXPECT_FALSE(fired) << "the loop had to be ended by the watchdog";
    }

    veyra::testing::EnvironmentScope env_;
    std::optional<veyra::testing::Xvfb> server_;
    std::optional<SdlWindow> window_;  // last, so it goes before the server it is shown on
};

struct Probe {
    int x = 0;  // window coordinates
    int y = 0;
    std::uint32_t rgb = 0;
};

struct Stage {
    std::string name;
    std::function<void()> change;
    std::vector<Probe> probes;
    std::vector<std::optional<std::uint32_t>> seen;
};

TEST_F(SdlWindowOnXvfb, ComposesBackgroundFrameAndButtonOntoTheScreen) {
    SdlWindow& w = *window_;
    constexpr std::uint32_t background = 0x1878F0;
    constexpr std::uint32_t opaque = 0xFFC08040;
    constexpr std::uint32_t translucent = 0x60302010;  // premultiplied, about 38 % opaque
    constexpr std::uint32_t green = 0xFF20E040;
    const std::uint32_t see_through = blended(translucent, background);

    // Left half opaque, right half see-through; smaller than the window so the background shows.
    Pixels frame(400, 300, opaque);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 200; x < frame.width; ++x) frame.argb[static_cast<std::size_t>(y) * frame.width + x] = translucent;
    }
    // Top half solid, bottom half fully transparent.
    Pixels button(60, 40, green);
    std::fill(button.argb.begin() + 20 * 60, button.argb.end(), 0u);

    w.set_decorations(Decorations::Off);
    w.set_geometry(20, 10, 1000, 668);

    std::vector<Stage> stages = {
        {"composed",
         [&] {
             w.set_background(background);
             w.set_frame(frame);
             w.set_button_image(&button);
             w.place_button(170, 100);
         },
         {{100, 50, opaque & 0xFFFFFF},
          {300, 50, see_through},
          {500, 350, background},
          {180, 110, green & 0xFFFFFF},
          {220, 110, green & 0xFFFFFF},
          {180, 135, opaque & 0xFFFFFF},
          {220, 135, see_through}},
         {}},
        {"button hidden",
         [&] { w.set_button_visibility(Visibility::Hidden); },
         {{180, 110, opaque & 0xFFFFFF}, {220, 110, see_through}},
         {}},
        {"button shown elsewhere",
         [&] {
             w.place_button(450, 350);
             w.set_button_visibility(Visibility::Shown);
         },
         {{460, 360, green & 0xFFFFFF}, {180, 110, opaque & 0xFFFFFF}, {460, 380, background}},
         {}},
        {"button image removed", [&] { w.set_button_image(nullptr); }, {{460, 360, background}}, {}},
        // While held, a new frame and size wait; live again, they show together.
        {"held",
         [&] {
             w.set_presentation(Presentation::Held);
             w.set_frame(Pixels(500, 400, green));
         },
         {{100, 50, opaque & 0xFFFFFF}, {450, 350, background}},
         {}},
        {"live again", [&] { w.set_presentation(Presentation::Live); }, {{100, 50, green & 0xFFFFFF}, {450, 350, green & 0xFFFFFF}}, {}},
    };

    // Each stage makes its change, then the screen is read until it shows what the stage expects
    // or the stage has had its time.
    std::size_t current = 0;
    bool changed = false;
    Clock::time_point since;
    std::function<void()> step = [&] {
        if (current == stages.size()) {
            w.destroy();
            return;
        }
        Stage& stage = stages[current];
        if (!changed) {
            stage.change();
            changed = true;
            since = Clock::now();
            w.after(20, step);
            return;
        }
        const Screenshot shot = Screenshot::take();
        const Point origin = w.position();
        stage.seen.clear();
        bool all = true;
        for (const Probe& p : stage.probes) {
            stage.seen.push_back(shot.at(origin.x + p.x, origin.y + p.y));
            all = all && stage.seen.back() == p.rgb;
        }
        if (all || Clock::now() - since > std::chrono::seconds(5)) {
            ++current;
            changed = false;
        }
        w.after(20, step);
    };
    w.after(0, step);
    run_with_watchdog();

    for (const Stage& stage : stages) {
        ASSERT_EQ(stage.seen.size(), stage.probes.size()) << stage.name;
        for (std::size_t i = 0; i < stage.probes.size(); ++i) {
            const Probe& p = stage.probes[i];
            EXPECT_EQ(hex(stage.seen[i]), hex(p.rgb)) << stage.name << " at (" << p.x << ", " << p.y << ")";
        }
    }
}

TEST_F(SdlWindowOnXvfb, CarriesTheApplicationIdentityAndReportsItsHandle) {
    ASSERT_NE(window_->native_handle().value, 0u);
    const std::string wm_class = output_of("xprop -id " + window_id() + " WM_CLASS 2>&1");
    EXPECT_NE(wm_class.find("\"veyra2-window-itest\", \"veyra2-window-itest\""), std::string::npos) << wm_class;
}

// The window is made unmapped and without the window manager's frame, and stays unmapped through
// the launcher's set-up until show(): nothing the player could see flashes in a passing state.
TEST_F(SdlWindowOnXvfb, StaysUnmappedAndBorderlessUntilShown) {
    // The toolkit states "no frame" through the motif hints only where a window manager has made
    // their atom, as every desktop's does; the bare server has none until someone names it. The
    // connection is made before the first window goes and stays open: a server left without
    // clients resets, forgetting its atoms, and refuses connections while it does.
    Display* own = XOpenDisplay(nullptr);
    ASSERT_NE(own, nullptr);
    XInternAtom(own, "_MOTIF_WM_HINTS", False);
    XSync(own, False);
    window_.reset();
    window_.emplace();
    SdlWindow& w = *window_;
    const auto map_state = [&] {
        const std::string info = output_of("xwininfo -id " + window_id() + " 2>&1");
        const auto at = info.find("Map State: ");
        return at == std::string::npos ? info : info.substr(at + 11, info.find('\n', at) - at - 11);
    };
    w.set_geometry(40, 30, 320, 200);
    w.set_frame(Pixels(320, 200, 0xFF336699u));
    w.flush_pending();
    EXPECT_EQ(map_state(), "IsUnMapped");
    // Motif hints: flags bit 1 (decorations given) with decorations 0.
    const std::string hints = output_of("xprop -id " + window_id() + " _MOTIF_WM_HINTS 2>&1");
    EXPECT_NE(hints.find("= 0x2, 0x0, 0x0"), std::string::npos) << hints;

    w.show();
    for (int i = 0; i < 100 && map_state() != "IsViewable"; ++i) {
        w.flush_pending();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(map_state(), "IsViewable");
    const std::string geometry = output_of("xwininfo -id " + window_id() + " 2>&1");
    EXPECT_NE(geometry.find("Width: 320"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Absolute upper-left X:  40"), std::string::npos) << geometry;
    XCloseDisplay(own);
}

TEST_F(SdlWindowOnXvfb, TimersRunByDeadlineThenArmingOrderAndSurviveThrows) {
    SdlWindow& w = *window_;
    std::vector<std::string> log;
    w.after(40, [&] { log.push_back("40"); });
    w.after(10, [&] { log.push_back("10 first"); });
    w.after(10, [&] { log.push_back("10 second"); });
    w.after(0, [&] {
        log.push_back("0 throws");
        throw std::runtime_error("a frame failed to draw");
    });
    int ticks = 0;
    std::function<void()> tick = [&] {
        log.push_back("tick " + std::to_string(++ticks));
        if (ticks < 3) {
            w.after(0, tick);
        } else {
            w.destroy();
        }
    };
    w.after(80, tick);
    w.after(3'000, [&] {
        log.push_back("ran after destroy");
        w.destroy();
    });

    run_with_watchdog();

    EXPECT_TRUE(w.destroyed());
    EXPECT_EQ(log, (std::vector<std::string>{"0 throws", "10 first", "10 second", "40", "tick 1", "tick 2", "tick 3"}));
    // Once destroyed the window takes no more work.
    w.after(0, [&] { log.push_back("armed after destroy"); });
    w.run();
    EXPECT_EQ(log.size(), 7u);
}

// Writes down every input call; pointer moves also throw, which must not cost any later input.
class Recorder final : public InputHandler {
public:
    explicit Recorder(Window& window) : window_(window) {}

    void on_press(const PointerEvent& e) override { pointer("press", e); }
    void on_drag(const PointerEvent& e) override { pointer("drag", e); }
    void on_release(const PointerEvent& e) override { pointer("release", e); }
    void on_move(const PointerEvent& e) override {
        pointer("move", e);
        throw std::runtime_error("hover failed");
    }
    void on_wheel(int delta) override { log.push_back("wheel " + std::to_string(delta)); }
    void on_key(Key key) override {
        static const char* const names[] = {"Escape", "Up", "Down", "PageUp", "PageDown"};
        log.push_back(std::string("key ") + names[static_cast<int>(key)]);
        if (key == Key::Escape) window_.destroy();
    }
    void on_display_scale(double scale) override { log.push_back("scale " + std::to_string(scale)); }

    std::vector<std::string> log;

private:
    void pointer(const char* what, const PointerEvent& e) {
        log.push_back(std::string(what) + " " + std::to_string(e.x) + "," + std::to_string(e.y) + " screen " +
                      std::to_string(e.screen_x) + "," + std::to_string(e.screen_y));
    }
    Window& window_;
};

TEST_F(SdlWindowOnXvfb, DeliversUserInputInWindowAndScreenCoordinates) {
    SdlWindow& w = *window_;
    w.set_decorations(Decorations::Off);
    w.set_geometry(30, 20, 1000, 668);
    Recorder recorder(w);
    w.set_input_handler(&recorder);

    // A timer that keeps re-arming itself for 0 ms runs all along: the input must still get through.
    int spins = 0;
    std::function<void()> spin = [&] {
        ++spins;
        w.after(0, spin);
    };
    w.after(0, spin);
    w.after(100, [&] {
        output_of("xdotool mousemove --sync --window " + window_id() +
                  " 100 120 mousedown 1 mousemove --sync --window " + window_id() +
                  " 150 130 mouseup 1 click 4 click 5 key Up key Next key Escape");
    });
    run_with_watchdog();

    const Point o = w.position();
    const auto at = [&](const char* what, int x, int y) {
        return std::string(what) + " " + std::to_string(x) + "," + std::to_string(y) + " screen " +
               std::to_string(o.x + x) + "," + std::to_string(o.y + y);
    };
    // Where the pointer rested before xdotool moved it is the X server's business; from the move
    // to the press point on, the sequence is exact.
    const auto press = std::find(recorder.log.begin(), recorder.log.end(), at("press", 100, 120));
    ASSERT_NE(press, recorder.log.end()) << ::testing::PrintToString(recorder.log);
    ASSERT_NE(press, recorder.log.begin());
    EXPECT_EQ(*std::prev(press), at("move", 100, 120));
    for (auto it = recorder.log.begin(); it != press; ++it) EXPECT_EQ(it->rfind("drag", 0), std::string::npos) << *it;

    std::vector<std::string> from_press;
    for (auto it = press; it != recorder.log.end(); ++it) {
        if (from_press.empty() || from_press.back() != *it) from_press.push_back(*it);
    }
    const std::vector<std::string> expected = {
        at("press", 100, 120), at("drag", 150, 130), at("move", 150, 130), at("release", 150, 130),
        "wheel 1",             "wheel -1",           "key Up",             "key PageDown",
        "key Escape"};
    EXPECT_EQ(from_press, expected);
    EXPECT_GT(spins, 1);
}

// Drags the borderless window by its frame the way the launcher does: the window follows the
// pointer's screen movement since the press.
class WindowDragger final : public InputHandler {
public:
    explicit WindowDragger(Window& window) : window_(window) {}

    void on_press(const PointerEvent& e) override {
        pressed_at_ = {e.screen_x, e.screen_y};
        window_at_press = window_.position();
    }
    void on_drag(const PointerEvent& e) override {
        window_.move(window_at_press.x + e.screen_x - pressed_at_.x, window_at_press.y + e.screen_y - pressed_at_.y);
    }
    void on_release(const PointerEvent& e) override {
        released_at = {e.screen_x, e.screen_y};
        window_at_release = window_.position();
    }
    void on_move(const PointerEvent&) override {}
    void on_wheel(int) override {}
    void on_key(Key key) override {
        if (key == Key::Escape) window_.destroy();
    }
    void on_display_scale(double) override {}

    Point window_at_press;
    std::optional<Point> released_at;
    Point window_at_release;

private:
    Window& window_;
    Point pressed_at_;
};

TEST_F(SdlWindowOnXvfb, AWindowDraggedByThePointerStaysUnderIt) {
    SdlWindow& w = *window_;
    w.set_decorations(Decorations::Off);
    w.set_geometry(40, 30, 1000, 668);
    WindowDragger dragger(w);
    w.set_input_handler(&dragger);

    // The whole drag is queued before the loop sees any of it, so most motions arrive after the
    // window has already moved for earlier ones.
    w.after(100, [&] {
        std::string steps;
        for (int i = 0; i < 5; ++i) steps += " mousemove_relative 10 4";
        output_of("xdotool mousemove --sync --window " + window_id() + " 100 120 mousedown 1" + steps +
                  " mouseup 1 key Escape");
    });
    run_with_watchdog();

    EXPECT_EQ(dragger.window_at_press.x, 40);
    EXPECT_EQ(dragger.window_at_press.y, 30);
    EXPECT_EQ(dragger.window_at_release.x, 40 + 50);
    EXPECT_EQ(dragger.window_at_release.y, 30 + 20);
    ASSERT_TRUE(dragger.released_at.has_value());
    EXPECT_EQ(dragger.released_at->x, 40 + 100 + 50);
    EXPECT_EQ(dragger.released_at->y, 30 + 120 + 20);
}

}  // namespace
}  // namespace veyra::ui
