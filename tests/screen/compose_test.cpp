/*
 * Composes whole launcher frames from demo content and checks their hit regions, their colours
 * with and without background art, and how surfaces, pixel blocks and zone strips are reused
 * between frames. The fixture fills the launcher's state, set_art swaps the art layers, and
 * frame() composes and reduces the surface to window pixels. Tests change the launcher's fields
 * directly and then compose again. Several compare one frame with another instead of with fixed
 * values, so anything carried over wrongly from an earlier frame shows up as a difference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "render/gradients.hpp"
#include "render/image_ops.hpp"
#include "render/window_pixels.hpp"
#include "screen/background_art.hpp"
#include "screen/glass.hpp"
#include "screen/zone_cache.hpp"
#include "support/launcher_fixture.hpp"
#include "support/pixels.hpp"

namespace veyra {
namespace {

using render::Image;
using render::Rgba;

// Lets the lists below mix objects written as plain braces, each arriving as a finished
// json::Value.
json::Value item(std::initializer_list<json::Member> members) {
    return json::Object(members);
}

// Content for every zone: four news items, two highlights, three live streams, six videos and
// three worlds.
void fill_demo(ScreenState& st) {
    // One item more than the news panel has rows: the region test expects only news:0 to news:2,
    // so the fourth must not get a region.
    st.news = json::Array{
        item({{"tag", "update"},
              {"data", "10/10/2026"},
              {"titulo", "Novo mundo Hardcore aberto"},
              {"texto", "Um novo mundo.\n\nCom regras novas."}}),
        item({{"tag", "evento"}, {"data", "08/10/2026"}, {"titulo", "Festival da colheita com recompensas em dobro"}}),
        item({{"tag", "loja"}, {"data", "05/10/2026"}, {"titulo", "Montarias novas na loja"}}),
        item({{"titulo", "Quarta notícia, fora do painel"}}),
    };
    st.destaques = json::Array{
        item({{"tag", "evento"}, {"titulo", "Cerco ao castelo"}, {"texto", "Sábado às 20h."}}),
        item({{"tag", "update"}, {"titulo", "Atualização 2.4"}, {"texto", "Novas masmorras."}}),
    };
    json::Array streams;
    for (const char* who : {"Ana", "Bruno", "Caio"}) {
        streams.push_back(item({{"display", who}, {"title", std::string("Caçada com ") + who}, {"viewers", 1234}}));
    }
    st.streams = std::move(streams);
    json::Array videos;
    for (int i = 0; i < 6; ++i) {
        videos.push_back(item({{"titulo", "Guia " + std::to_string(i + 1)}, {"canal", "Veyra 2"}, {"dur", "12:34"}}));
    }
    st.youtube = std::move(videos);
    // The third world is down and has no count of its own, and the total is given as a separate
    // field, 812 + 301 = 1113.
    st.online = json::Object{
        {"mundos", json::Array{item({{"nome", "Open"}, {"tipo", "Open PvP"}, {"online", 812}, {"up", true}}),
                               item({{"nome", "Hardcore"}, {"tipo", "Hardcore PvP"}, {"online", 301}, {"up", true}}),
                               item({{"nome", "Evento"}, {"tipo", "Arena"}, {"up", false}})}},
        {"total", 1113},
    };
    st.status = "Cliente pronto. Boa caçada!";
    st.progress = 100;
}

// A synthetic art: a dusk gradient with a few bright blocks, so the layers have something to show.
Image demo_art() {
    Image art = render::vgrad(1600, 1000, {40, 60, 110}, {140, 90, 60});
    render::fill_rect(art, 300, 300, 200, 400, {220, 200, 160});
    render::fill_rect(art, 1000, 250, 120, 500, {60, 40, 80});
    return art;
}

using Region = std::tuple<std::string, long, long, long, long>;
// Copies the launcher's regions into plain tuples, in their order, so that two lists can be
// compared whole and one list outlasts the next _compose.
std::vector<Region> regions_of(const Launcher& l) {
    std::vector<Region> out;
    for (const screen::HitRegion& r : l._regions)
        out.emplace_back(screen::action_name(r.action), r.x0, r.y0, r.x1, r.y1);
    return out;
}

Rgba at(const render::Pixels& frame, int x, int y) {
    return render::unpremultiply(frame.at(x, y));
}

// The tolerance covers rounding in the colour channels only. Alpha must be exactly 255, since a
// finished frame is opaque everywhere it is probed.
void expect_near(Rgba actual, Rgba expected, int tolerance, const std::string& where) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
    EXPECT_EQ(actual.a, 255) << where;
}

class ComposeTest : public testing::LauncherTest {
protected:
    // The content goes in before _state_changed is called, so that the call finds it in place.
    void SetUp() override {
        make_launcher();
        fill_demo(launcher->st);
        launcher->_state_changed();
    }
    // Both layers come from one build of the same art and are set or dropped together, so a frame
    // never mixes a backdrop with the hero art of another picture. The art version goes up in
    // either direction.
    void set_art(bool present) {
        if (present) {
            screen::ArtLayers layers = screen::build_art_layers(demo_art());
            launcher->_fundo = std::make_shared<const Image>(std::move(layers.fundo));
            launcher->_hero_arte = std::make_shared<const Image>(std::move(layers.hero_arte));
        } else {
            launcher->_fundo.reset();
            launcher->_hero_arte.reset();
        }
        ++launcher->_versions.art;
    }
    render::Pixels frame() { return render::to_window_pixels(launcher->_compose()); }

    // The name of the action at (x, y) of the frame on show.
    std::optional<std::string> hit_name(double x, double y) const {
        // Answers from the regions of the latest _compose, so a test composes first and asks
        // afterwards.
        const std::optional<screen::Action> action = launcher->_hit(x, y);
        if (!action) return std::nullopt;
        return screen::action_name(*action);
    }
};

TEST_F(ComposeTest, RegionsAreRegisteredInDrawingOrderWithOrWithoutArt) {
    // The order matters as well as the names. Overlays are registered after every zone, and a
    // region covering the whole window must then win over the buttons beneath it.
    const std::vector<std::string> zones = {
        "close",      "min",         "lang",          "dropdown",    "carousel:0", "cprev", "cnext",
        "news:0",     "news:1",      "news:2",        "tw:0",        "tw:1",       "yt:0",  "yt:1",
        "soc:twitch", "soc:discord", "soc:instagram", "soc:youtube", "soc:site",   "play",
    };
    // The open list is as tall as its content: 34 above, three worlds of 46 each and 34 below make
    // 206, from y 65 to 271. The middle probe at 500, 360 is outside it and so closes the list.
    const struct {
        const char* name;
        bool dropdown;
        bool article;
        std::vector<Region> overlays;
        // A click on the play button, and on the middle of the window.
        std::optional<std::string> at_play, at_middle;
    } cases[] = {
        {"closed", false, false, {}, "play", std::nullopt},
        {"server list",
         true,
         false,
         {{"dropclose", 0, 0, 1000, 668}, {"dropkeep", 559, 65, 831, 65 + 34 + 3 * 46 + 34}},
         "dropclose",
         "dropclose"},
        {"article", false, true, {{"mclose", 0, 0, 1000, 668}, {"mclose", 736, 120, 766, 150}}, "mclose", "mclose"},
    };
    for (const auto& c : cases) {
        launcher->st.dropdown = c.dropdown;
        // Takes away the article of an earlier case before this one decides whether to open its
        // own.
        launcher->st.modal.reset();
        if (c.article) launcher->_open_modal(item({{"titulo", "Artigo"}, {"texto", "Linha"}}));

        // The list without art comes first, then the one with art; they must be equal, as the art
        // may change only the look.
        std::vector<std::vector<Region>> seen;
        for (bool art : {false, true}) {
            set_art(art);
            (void)launcher->_compose();
            seen.push_back(regions_of(*launcher));
        }
        EXPECT_EQ(seen[0], seen[1]) << c.name << ": the art changed the regions";

        const std::vector<Region>& got = seen[0];
        ASSERT_EQ(got.size(), zones.size() + c.overlays.size()) << c.name;
        for (std::size_t i = 0; i < zones.size(); ++i)
            EXPECT_EQ(std::get<0>(got[i]), zones[i]) << c.name << " #" << i;
        for (std::size_t i = 0; i < c.overlays.size(); ++i)
            EXPECT_EQ(got[zones.size() + i], c.overlays[i]) << c.name;
        // The play button's own region is still in the list in each case; under an overlay the
        // click must go to the overlay all the same.
        EXPECT_EQ(hit_name(800, 630), c.at_play) << c.name;
        EXPECT_EQ(hit_name(500, 360), c.at_middle) << c.name;
    }
}

TEST_F(ComposeTest, ZonesPlaceTheirRegionsOnTheirLayout) {
    // Counts by prefix, which catches cards of any index. The exact regions alone would not reveal
    // an extra card beside them.
    const auto count = [](const std::vector<Region>& got, const std::string& prefix) {
        return std::count_if(got.begin(), got.end(),
                             [&](const Region& r) { return std::get<0>(r).starts_with(prefix); });
    };
    // The second page of three streams holds one card; the third page of six videos two.
    launcher->st.tw_page = 1;
    launcher->st.yt_page = 2;
    (void)launcher->_compose();
    std::vector<Region> got = regions_of(*launcher);
    // The news rows are 66 high and touch each other: the third begins at 142 + 2 * 66 = 274.
    for (const Region& want : std::vector<Region>{{"carousel:0", 16, 88, 638, 352},
                                                  {"cprev", 30, 202, 66, 238},
                                                  {"cnext", 588, 202, 624, 238},
                                                  {"news:0", 660, 142, 978, 208},
                                                  {"news:2", 660, 274, 978, 340},
                                                  {"tw:2", 30, 407, 255, 566},
                                                  {"yt:4", 507, 407, 732, 566},
                                                  {"yt:5", 744, 407, 969, 566}}) {
        EXPECT_EQ(std::count(got.begin(), got.end(), want), 1) << std::get<0>(want);
    }
    EXPECT_EQ(count(got, "tw:"), 1);
    EXPECT_EQ(count(got, "yt:"), 2);

    // Without streams the videos take four narrower columns.
    launcher->st.streams = json::Array{};
    // Four videos to a page leave six videos with pages 0 and 1 only, so the page has to come down
    // from 2. Page 1 begins at item 4.
    launcher->st.yt_page = 1;
    (void)launcher->_compose();
    got = regions_of(*launcher);
    for (const Region& want : std::vector<Region>{{"yt:4", 30, 407, 256, 566}, {"yt:5", 268, 407, 494, 566}}) {
        EXPECT_EQ(std::count(got.begin(), got.end(), want), 1) << std::get<0>(want);
    }
    EXPECT_EQ(count(got, "tw:"), 0);
    EXPECT_EQ(count(got, "yt:"), 2);
}

TEST_F(ComposeTest, WithoutArtTheBaseIsTheGradientAndPanelsAreOpaque) {
    set_art(false);
    const render::Pixels f = frame();
    ASSERT_EQ(f.width, 1000);
    ASSERT_EQ(f.height, 668);
    // Gaps between the zones show the base: a gradient from (13, 24, 38) to GROUND2 down the
    // surface's 1336 rows.
    const auto base = [](int y) {
        // Window row y covers surface row 2y, and 1335 is the last one. At y 300, t is about 0.449
        // and the colour (9, 17, 27), each channel being cut to a whole number as it is for the
        // expected base.
        const double t = 2.0 * y / 1335;
        const auto ch = [t](int top, int bot) {
            return static_cast<std::uint8_t>(static_cast<int>(top + (bot - top) * t));
        };
        return Rgba{ch(13, 5), ch(24, 10), ch(38, 14), 255};
    };
    // Each point lies between or beside the zones; x 646, for instance, falls between the
    // carousel, which ends at 638, and the news, which start at 660.
    for (const auto& [x, y] : {std::pair{646, 80}, {646, 200}, {8, 300}, {500, 586}, {992, 586}}) {
        expect_near(at(f, x, y), base(y), 1, "base at " + std::to_string(x) + "," + std::to_string(y));
    }
    expect_near(at(f, 500, 0), theme::GOLD, 40, "gold rule");
    // The tolerance of 1 leaves no room for a base shining through, which is what makes the panel
    // opaque.
    expect_near(at(f, 975, 100), theme::SURFA, 1, "news panel");
}

TEST_F(ComposeTest, WithArtTheBaseIsTheBackdropAndPanelsAreGlass) {
    set_art(true);
    const render::Pixels f = frame();
    const Image& fundo = *launcher->_fundo;
    // The backdrop reduced: the mean of the 2 x 2 surface pixels under a window pixel.
    const auto under = [&fundo](int x, int y) {
        int sum[3] = {0, 0, 0};
        for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
                const Rgba p = render::unpremultiply(fundo.pixel(2 * x + dx, 2 * y + dy));
                sum[0] += p.r;
                sum[1] += p.g;
                sum[2] += p.b;
            }
        }
        // The mean is cut down, not rounded, and the tolerance of 2 in the comparison takes up the
        // difference.
        return Rgba{static_cast<std::uint8_t>(sum[0] / 4), static_cast<std::uint8_t>(sum[1] / 4),
                    static_cast<std::uint8_t>(sum[2] / 4), 255};
    };
    for (const auto& [x, y] : {std::pair{646, 80}, {646, 200}, {8, 300}, {500, 586}}) {
        expect_near(at(f, x, y), under(x, y), 2, "backdrop at " + std::to_string(x) + "," + std::to_string(y));
    }
    const Rgba b = under(975, 100);
    // The usual blend of a fill over a backdrop, rounded by the added 0.5. VIDRO_PAINEL is the
    // fill's weight out of 255: at 255 only the fill would remain, at 0 only the backdrop.
    const auto glass = [](int fill, int back) {
        return static_cast<std::uint8_t>((fill * VIDRO_PAINEL + back * (255 - VIDRO_PAINEL)) / 255.0 + 0.5);
    };
    expect_near(at(f, 975, 100),
                {glass(theme::SURFA.r, b.r), glass(theme::SURFA.g, b.g), glass(theme::SURFA.b, b.b), 255}, 2,
                "news panel glass");
}

TEST_F(ComposeTest, RenderShowsTheFrameAndHidesThePlayButtonUnderAnArticle) {
    // The third round goes back to no article, to see that the button hidden in the second is
    // shown again.
    for (bool article : {false, true, false}) {
        launcher->st.modal.reset();
        if (article) launcher->st.modal = Article{"Update", "", "Artigo", "", std::nullopt, std::nullopt};
        // Marks the screen as out of date; render must clear the mark and show exactly one frame
        // for it.
        launcher->_dirty = true;
        const std::size_t before = window.frames_shown();
        launcher->render();
        EXPECT_FALSE(launcher->_dirty);
        EXPECT_EQ(window.frames_shown(), before + 1);
        ASSERT_TRUE(window.last_frame().has_value());
        EXPECT_EQ(window.last_frame()->argb, launcher->_imgtk.argb);
        EXPECT_EQ(launcher->_imgtk.width, 1000);
        EXPECT_EQ(launcher->_imgtk.height, 668);
        EXPECT_EQ(window.button_visibility(), article ? ui::Visibility::Hidden : ui::Visibility::Shown);
    }
}

// Frames drawn one after another (a download redraws several times a second) go into the block of
// the frame before instead of a new one each, whatever changed on the screen.
TEST_F(ComposeTest, EveryFrameGoesIntoTheBlockOfTheFrameBefore) {
    set_art(true);
    launcher->render();
    // Taken after the first render, which may still have to allocate the block. The pointer is
    // only compared, never read through.
    const std::uint32_t* block = launcher->_imgtk.argb.data();
    for (int step = 0; step < 3; ++step) {
        launcher->st.status = "Baixando arquivos... " + std::to_string(step);
        launcher->st.progress = 30.0 * step;
        launcher->render();
        ASSERT_TRUE(window.last_frame().has_value());
        EXPECT_EQ(window.last_frame()->argb, launcher->_imgtk.argb);
        // An equal address shows that the pixels went into the same block, while the comparison
        // above shows that the window received the new content.
        EXPECT_EQ(launcher->_imgtk.argb.data(), block) << "frame " << step;
    }
}

TEST_F(ComposeTest, KeptZoneStripsGiveTheFrameADrawingAnewGives) {
    Launcher& l = *launcher;
    const auto other_art = [] { return screen::build_art_layers(render::vgrad(900, 700, {90, 30, 20}, {20, 60, 40})); };
    // The changes add up: each step works on the state left by the one before it. A step raises
    // the version counter that belongs to what it changes, except for the carousel, whose move has
    // to be noticed without one.
    const struct {
        const char* step;
        std::function<void()> change;
    } steps[] = {
        {"first frame", [] {}},
        {"carousel moves on", [&] { ++l.st.carousel; }},
        {"language",
         [&] {
             l.lang = "en";
             ++l._versions.language;
         }},
        {"status and progress",
         [&] {
             l.st.status = "Baixando arquivos...";
             l.st.progress = 42.5;
             ++l._versions.status;
         }},
        {"world feed and open list",
         [&] {
             // This feed has a total but no list of worlds, so the open list has to cope with
             // none.
             l.st.online = json::Object{{"total", 7}};
             l.st.dropdown = true;
             ++l._versions.online;
             ++l._versions.overlays;
         }},
        {"art arrives", [&] { set_art(true); }},
        {"other art",
         [&] {
             // Art of another size and other colours replaces the first, so a strip still showing
             // the old backdrop would differ clearly.
             screen::ArtLayers layers = other_art();
             l._fundo = std::make_shared<const Image>(std::move(layers.fundo));
             l._hero_arte = std::make_shared<const Image>(std::move(layers.hero_arte));
             ++l._versions.art;
         }},
        {"shield and icon",
         [&] {
             l._shield = std::make_shared<const Image>(Image::filled(64, 64, {200, 160, 40}));
             l._social_icons["twitch"] = std::make_shared<const Image>(Image::filled(40, 40, {140, 90, 250}));
             // The shield and the social icons have no counter of their own; they go under the art
             // version.
             ++l._versions.art;
         }},
        {"article opens",
         [&] {
             l.st.modal = Article{"Update", "", "Artigo", "", std::nullopt, std::nullopt};
             ++l._versions.overlays;
         }},
    };
    for (const auto& s : steps) {
        s.change();
        // Composed with the strips kept from the previous step. After forget() the same state is
        // drawn anew, so a strip that missed the change makes the two frames differ.
        const Image kept = l._compose();
        // Copied now, because the second _compose replaces the launcher's regions.
        const std::vector<Region> kept_regions = regions_of(l);
        l._caches.strips.forget();
        const Image fresh = l._compose();
        ASSERT_EQ(kept_regions, regions_of(l)) << s.step;
        ASSERT_EQ(render::to_window_pixels(kept).argb, render::to_window_pixels(fresh).argb) << s.step;
    }
}

// The first frame draws on a surface made ready beside the art layers, later ones on fresh copies
// of the backdrop: nothing of an earlier frame, or of what the surface held, may show through.
TEST_F(ComposeTest, AFrameShowsNothingOfTheFramesBeforeIt) {
    set_art(true);
    // Magenta plays the part of earlier content: any pixel that the first frame failed to paint
    // over would keep it and differ from the second frame.
    launcher->_canvas = render::Image::filled(screen::FUNDO_W, screen::FUNDO_H, {255, 0, 255});
    const render::Pixels before = frame();
    EXPECT_TRUE(launcher->_canvas.empty()) << "the prepared surface serves the first frame only";
    EXPECT_EQ(frame().argb, before.argb);
    launcher->st.modal = Article{"Update", "", "Artigo", "", std::nullopt, std::nullopt};
    launcher->st.dropdown = true;
    const render::Pixels covered = frame();
    // Makes sure that the overlays really changed the picture; otherwise the comparison at the end
    // would prove nothing.
    ASSERT_NE(covered.argb, before.argb);
    launcher->st.modal.reset();
    launcher->st.dropdown = false;
    EXPECT_EQ(frame().argb, before.argb);
}

// Writes a frame as a PNG where the test runs, so the composed screen can be looked at.
TEST_F(ComposeTest, WritesTheDemoFrame) {
    for (const auto& [name, art] : {std::pair{"frame_demo.png", true}, {"frame_demo_plain.png", false}}) {
        set_art(art);
        if (art) launcher->_carregar_fundo();  // the shipped art when the build has it
        // When loading leaves no backdrop, the synthetic art goes back in, so that the picture
        // named frame_demo.png is drawn with art either way.
        if (art && !launcher->_fundo) set_art(true);
        const render::Pixels f = frame();
        // Made absolute so that the printed line says where to find the picture, whatever
        // directory the test ran in.
        const std::filesystem::path path = std::filesystem::absolute(name);
        testing::write_png_file(path, f.width, f.height, f.argb.data());
        std::cout << "demo frame: " << path.string() << "\n";
    }
}

}  // namespace
}  // namespace veyra
