// The launcher: one object on the user-interface thread that holds the window, the screen state
// `st`, the message queue the workers report on, and the flags that decide when the game client
// may start. Actions, timers and workers are members defined in the files of their subsystem.
//
// Threads: every member runs on the user-interface thread, except where a comment says otherwise.
// Workers only ever touch the queue, which they hold through a shared pointer so that it outlives
// the launcher while the process ends.
//
// The frame is drawn by the zones of screen/ from a read-only view the launcher builds
// (`_view`); what they ask for (thumbnails, an article's layout) the launcher does once the
// frame is drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_value.hpp"
#include "base/message_queue.hpp"
#include "render/image.hpp"
#include "screen/frame_output.hpp"
#include "screen/layout.hpp"
#include "screen/screen_state.hpp"
#include "screen/view.hpp"
#include "screen/zones.hpp"
#include "ui/window.hpp"

namespace veyra::screen {
class ArticleLayouter;
class CtaFrameMaker;
struct MeasuredBody;
}  // namespace veyra::screen

namespace veyra {

// Timer intervals, in milliseconds.
inline constexpr int DRAIN_MS = 80;
inline constexpr int CAROUSEL_MS = 30000;
inline constexpr int CARD_ROT_MS = 10000;
// While an article's body is being laid out, how often the window looks whether it is done: the
// drain alone would show it up to DRAIN_MS late.
inline constexpr int ARTICLE_POLL_MS = 4;

class Launcher;

// What the launcher needs from the rest of the program; tests replace any of these.
struct LauncherServices {
    // Started once by the constructor, each on its own detached thread.
    std::function<void(std::shared_ptr<MessageQueue>)> update_worker;
    std::function<void(std::shared_ptr<MessageQueue>)> content_worker;
    // Posts one click metric in the background and returns at once.
    std::function<void(const std::string& rede, const std::string& canal)> track;
    // Opens a web address in the default browser; failures are the callee's to swallow.
    std::function<void(const std::string& address)> open_browser;
    // Fetches one thumbnail's bytes; runs on a thumbnail thread and raises on any failure.
    std::function<std::string(const std::string& address)> fetch_thumbnail;
};

class Launcher {
public:
    Launcher(ui::Window& window, LauncherServices services);
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // ---- state (public so that tests read it like the table it is) ----
    ui::Window& tk;
    std::filesystem::path root;
    std::shared_ptr<MessageQueue> q;
    bool ready = false;
    bool launched = false;
    std::optional<std::pair<int, int>> _drag;
    std::optional<screen::Action> _pressed;
    // The hit regions of the frame on show.
    std::vector<screen::HitRegion> _regions;
    screen::Thumbnails _thumbs;
    std::set<std::string> _thumb_inflight;
    bool _dirty = true;
    std::string lang;
    ScreenState st;

    // ---- queue and game launch ----
    void _drain();
    // The drain's work without arming it again: every message applied, then at most one frame.
    void _drain_pass();
    static std::string _fmt_eta(double seconds);
    void _play();

    // ---- window, input and actions ----
    // The display's scale the window follows (1.0 = 100 %); set by _build_ui, changed by
    // _on_display_scale. Logical pixels times this are window pixels.
    double _scale = 1.0;
    // The window's size in its own pixels at `_scale`.
    [[nodiscard]] ui::Size _window_pixels() const;
    // Sizes the window, the frame and the play button for a new display scale, showing nothing
    // in between.
    void _on_display_scale(double scale);
    void _build_ui();
    void _taskbar_button();
    [[nodiscard]] std::optional<screen::Action> _hit(double x, double y) const;
    void _on_press(const ui::PointerEvent& e);
    void _on_drag(const ui::PointerEvent& e);
    void _on_release(const ui::PointerEvent& e);
    void _on_move(const ui::PointerEvent& e);
    void _on_wheel(int delta);
    void _on_key(ui::Key key);
    void _close_overlays();
    void _open(const std::string& address);
    void _perform(const screen::Action& action);
    void track(const std::string& rede, const std::string& canal);

    // ---- localization ----
    [[nodiscard]] std::string t(std::string_view text) const;
    [[nodiscard]] std::filesystem::path _lang_file() const;
    [[nodiscard]] std::string _load_lang() const;
    void _cycle_lang();

    // ---- screen: art, the frame, and what the zones read and ask for ----
    // The two art layers: both present or both absent, built once before the first frame.
    std::shared_ptr<const render::Image> _fundo;
    std::shared_ptr<const render::Image> _hero_arte;
    render::Pixels _imgtk;  // the frame on show
    // The doubled surface the first frame draws on, made ready with the art layers (a fresh
    // surface of this size costs more in page faults than drawing on it); empty afterwards.
    render::Image _canvas;
    std::shared_ptr<const render::Image> _shield;  // null when "shield.png" could not be read
    void _carregar_fundo();
    // What the zones read for the next frame; good until the launcher's state changes.
    [[nodiscard]] screen::View _view() const;
    // Draws the frame, keeps its regions and does what its zones asked for.
    [[nodiscard]] render::Image _compose();
    // Keeps the regions of a frame just drawn and does what its zones asked for; true when the
    // frame must be drawn again (an article body was laid out at once).
    bool _take_frame_output(screen::FrameOutput& out);
    void render();
    // What the zones keep from one frame to the next.
    screen::ZoneCaches _caches;
    // Bumped wherever the part of the state it names changes: the kept strips are keyed on them.
    screen::Versions _versions;
    // Bumps every version: for whoever changed the state from outside (tests, benchmarks).
    void _state_changed();

    // ---- screen: footer and play button ----
    screen::SocialIcons _social_icons;
    // The play button's frames. Only the first is made before it is shown; the rest follow a few
    // per turn of the event loop, while `_cta_maker` is set, and the rim turns once all are made.
    // Both vectors are reserved whole up front, so the frame the window shows never moves.
    std::vector<render::Image> _cta_frames;
    int _cta_pad = 0;
    std::vector<render::Pixels> _ctatk;
    std::size_t _cta_i = 0;
    std::shared_ptr<const screen::CtaFrameMaker> _cta_maker;
    std::uint64_t _cta_generation = 0;
    void _grow_cta(std::uint64_t generation);
    // Puts the play button's item where its logical place falls in window pixels.
    void _place_cta();
    void _tick_cta();

    // ---- screen: thumbnails ----
    // Starts the fetch of a thumbnail a frame wanted, unless it is here or under way.
    void _want_thumb(const std::string& url);

    // ---- screen: behaviour of the zones ----
    [[nodiscard]] json::Array _carousel_slides() const;
    void _open_modal(const json::Value& item);
    void _rolar_modal(int step);
    // The open article's body, laid out on the layouter's thread. `_article_body` is the last one
    // taken in, kept after its article closes so that opening it again is immediate;
    // `_article_asked` is the text of the request under way (null when none), numbered
    // `_article_generation`. The layouter is made with the first article.
    std::shared_ptr<const screen::MeasuredBody> _article_body;
    std::shared_ptr<const std::string> _article_asked;
    std::uint64_t _article_generation = 0;
    std::unique_ptr<screen::ArticleLayouter> _layouter;
    // Asks for the body `texto` (already cut by body_text) to be laid out, unless it is asked for
    // already. True when it was laid out at once (there was no thread to be had): the frame is
    // then drawn again with it.
    bool _ask_article_body(std::string_view texto);
    // A turn of the window while the request `generation` is under way: the drain's pass once the
    // body is on the queue, another look ARTICLE_POLL_MS later until then.
    void _await_article_body(std::uint64_t generation);
    [[nodiscard]] bool _article_body_posted() const;
    void _take_article_body(ArticleBody& laid);
    void _tick_carousel();
    void _tick_cards();
    // Redraws the play button's frames, whose label follows the language.
    void _rebuild_cta();

private:
    class InputBinding;
    void _apply(Message& message);
    void _link_stream(std::size_t index);
    void _link_video(std::size_t index);
    void _link_social(std::string_view key);

    LauncherServices services_;
    std::unique_ptr<InputBinding> input_;
};

}  // namespace veyra
