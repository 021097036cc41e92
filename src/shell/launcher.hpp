// The launcher: one object on the user-interface thread that holds the window, the screen state
// `st`, the message queue the workers report on, and the flags that decide when the game client
// may start. Zone drawing, actions and workers are members defined in the files of their subsystem.
//
// Threads: every member runs on the user-interface thread, except where a comment says otherwise.
// Workers only ever touch the queue, which they hold through a shared pointer so that it outlives
// the launcher while the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json_value.hpp"
#include "base/message_queue.hpp"
#include "render/image.hpp"
#include "screen/layout.hpp"
#include "screen/screen_state.hpp"
#include "screen/theme.hpp"
#include "ui/window.hpp"

namespace veyra::screen {
class ArticleLayouter;
class CtaFrameMaker;
struct BodyLayout;
struct MeasuredBody;
}  // namespace veyra::screen

namespace veyra {

namespace render {
class Font;
class ScaledDraw;
class SImg;
}  // namespace render

// Timer intervals, in milliseconds.
inline constexpr int DRAIN_MS = 80;
inline constexpr int CAROUSEL_MS = 30000;
inline constexpr int CARD_ROT_MS = 10000;
// While an article's body is being laid out, how often the window looks whether it is done: the
// drain alone would show it up to DRAIN_MS late.
inline constexpr int ARTICLE_POLL_MS = 4;

// A rectangle of the last frame, in whole logical pixels with inclusive edges, and its action.
struct HitRegion {
    long x0 = 0;
    long y0 = 0;
    long x1 = 0;
    long y1 = 0;
    std::string action;
};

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

    // ---- state (public so that the zones and tests read it like the table it is) ----
    ui::Window& tk;
    std::filesystem::path root;
    std::shared_ptr<MessageQueue> q;
    bool ready = false;
    bool launched = false;
    std::optional<std::pair<int, int>> _drag;
    std::optional<std::string> _pressed;
    std::vector<HitRegion> _regions;
    std::unordered_map<std::string, std::shared_ptr<const render::Image>> _thumbs;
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
    void _build_ui();
    void _taskbar_button();
    void _reg(double x, double y, double w, double h, std::string action);
    [[nodiscard]] std::optional<std::string> _hit(double x, double y) const;
    void _on_press(const ui::PointerEvent& e);
    void _on_drag(const ui::PointerEvent& e);
    void _on_release(const ui::PointerEvent& e);
    void _on_move(const ui::PointerEvent& e);
    void _on_wheel(int delta);
    void _on_key(ui::Key key);
    void _close_overlays();
    void _open(const std::string& address);
    void _perform(const std::string& action);
    void track(const std::string& rede, const std::string& canal);

    // ---- localization ----
    [[nodiscard]] std::string t(std::string_view text) const;
    [[nodiscard]] std::filesystem::path _lang_file() const;
    [[nodiscard]] std::string _load_lang() const;
    void _cycle_lang();

    // ---- screen: art, frame and the surfaces the zones sit on ----
    // The two art layers: both present or both absent, built once before the first frame.
    std::shared_ptr<const render::Image> _fundo;
    std::shared_ptr<const render::Image> _hero_arte;
    render::Pixels _imgtk;  // the frame on show
    // The doubled surface the first frame draws on, made ready with the art layers (a fresh
    // surface of this size costs more in page faults than drawing on it); empty afterwards.
    render::Image _canvas;
    std::shared_ptr<const render::Image> _shield;  // null when "shield.png" could not be read
    void _carregar_fundo();
    [[nodiscard]] render::Image _compose();
    void render();
    void _vidro(render::SImg& img, double x, double y, double w, double h, render::Rgba cor, int alfa,
                double r = 0) const;
    void _panel(render::SImg& img, render::ScaledDraw& d, double x, double y, double w, double h,
                render::Rgba fill = theme::SURFA, double r = 12) const;

    // ---- screen: zones, in the order the frame draws them ----
    void _draw_titlebar(render::SImg& img, render::ScaledDraw& d);
    void _wbtn(render::SImg& img, render::ScaledDraw& d, const layout::Rect& rect, const std::string& kind);
    void _draw_hero(render::SImg& img, render::ScaledDraw& d);
    void _draw_news(render::SImg& img, render::ScaledDraw& d);
    void _draw_community(render::SImg& img, render::ScaledDraw& d);
    void _draw_footer(render::SImg& img, render::ScaledDraw& d);
    void _draw_dropdown(render::SImg& img, render::ScaledDraw& d);
    void _draw_modal(render::SImg& img, render::ScaledDraw& d);

    // ---- screen: footer and play button ----
    static const std::map<std::string, render::Rgba, std::less<>> _SOC_COL;
    // Key of SOCIALS -> icon at surface scale (at most 48 x 48), or null for the drawn glyph.
    std::map<std::string, std::shared_ptr<const render::Image>, std::less<>> _social_icons;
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
    [[nodiscard]] static std::map<std::string, std::shared_ptr<const render::Image>, std::less<>> _load_social_icons();
    void _social_glyph(render::ScaledDraw& d, const std::string& key, double x, double y, double s) const;
    void _tick_cta();

    // ---- screen: hero carousel ----
    void _badge_solid(render::ScaledDraw& cd, double x, double y, const std::string& text, render::Rgba col,
                      render::Rgba txtcol = render::Rgba{20, 16, 8, 255}) const;

    // ---- screen: community zone ----
    void _zone_header(render::SImg& img, render::ScaledDraw& d, double x, double y, double w, const std::string& title,
                      std::string_view mark, const std::string& right, std::int64_t page, std::int64_t pages,
                      render::Rgba dotcol);
    void _cards_row(render::SImg& img, render::ScaledDraw& d, double x, double y, double w, double ybot,
                    const FeedSlot<json::Array>& items, std::int64_t page, int ncols, std::string_view kind);
    [[nodiscard]] render::SImg _poster(double w, double h, const json::Value& it, std::string_view kind);
    // The thumbnail cut to w x h logical pixels with rounded corners, or null while it is not here.
    [[nodiscard]] std::shared_ptr<const render::Image> _thumb(const std::string& url, double w, double h);
    void _want_thumb(const std::string& url);
    // Runs on a thumbnail thread: holds only copies, so the launcher may be gone when it ends.
    static void _fetch_thumb(const std::shared_ptr<MessageQueue>& queue,
                             const std::function<std::string(const std::string&)>& fetch, const std::string& url);
    void _badge_dark(render::ScaledDraw& cd, double x, double y, const std::string& text,
                     std::optional<render::Rgba> dot = std::nullopt) const;
    void _badge_dark_r(render::ScaledDraw& cd, double xr, double y, const std::string& text,
                       std::optional<render::Rgba> dot = std::nullopt) const;
    void _badge_gold(render::ScaledDraw& cd, double x, double y, const std::string& text) const;
    // Thumbnails already cut to a card size: (address, surface width, surface height) -> image.
    std::map<std::tuple<std::string, int, int>, std::shared_ptr<const render::Image>> _thumb_cuts;

    // ---- screen: behaviour of the zones ----
    [[nodiscard]] json::Array _carousel_slides() const;
    void _open_modal(const json::Value& item);
    void _rolar_modal(int passo);
    // The open article's body, laid out on the layouter's thread. `_article_body` is the last one
    // taken in, kept after its article closes so that opening it again is immediate;
    // `_article_asked` is the text of the request under way (null when none), numbered
    // `_article_generation`. The layouter is made with the first article.
    std::shared_ptr<const screen::MeasuredBody> _article_body;
    std::shared_ptr<const std::string> _article_asked;
    std::uint64_t _article_generation = 0;
    std::unique_ptr<screen::ArticleLayouter> _layouter;
    // The body of `texto` laid out, or null while it is being laid out, asked for when it is not.
    [[nodiscard]] const screen::BodyLayout* _article_layout(const render::ScaledDraw& d, std::string_view texto);
    // A turn of the window while the request `generation` is under way: the drain's pass once the
    // body is on the queue, another look ARTICLE_POLL_MS later until then.
    void _await_article_body(std::uint64_t generation);
    [[nodiscard]] bool _article_body_posted() const;
    void _take_article_body(ArticleBody& laid);
    void _tick_carousel();
    void _tick_cards();
    // Redraws the play button's frames, whose label follows the language.
    void _rebuild_cta();

    // ---- text helpers ----
    // Greedy word wrap into as many lines as it takes; line breaks count as blanks.
    static std::vector<std::string> _wrap_n(const render::ScaledDraw& d, std::string_view s, const render::Font& f,
                                            double maxw);
    // A count with its digits grouped by threes with "."; a value that is not a whole number keeps
    // its own text.
    static std::string _fmtnum(const json::Value& n);

private:
    class InputBinding;
    void _apply(Message& message);
    void _link_stream(std::size_t index);
    void _link_video(std::size_t index);
    void _link_social(const std::string& key);

    LauncherServices services_;
    std::unique_ptr<InputBinding> input_;
};

}  // namespace veyra
