#include "screen/background_art.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "render/image_ops.hpp"
#include "screen/hero_card.hpp"
#include "screen/theme.hpp"
#include "support/pixels.hpp"
#include "support/temp_dir.hpp"

namespace veyra::screen {
namespace {

using testing::pixel_at;

using render::Image;
using render::Rgba;

constexpr Rgba RED{255, 0, 0};
constexpr Rgba GREEN{0, 255, 0};
constexpr Rgba BLUE{0, 0, 255};
constexpr Rgba WHITE{255, 255, 255};

// A w x h art of `base` with the given bands painted over it.
struct Band {
    int x, y, w, h;
    Rgba colour;
};
Image art(int w, int h, Rgba base, std::initializer_list<Band> bands = {}) {
    Image img = Image::filled(w, h, base);
    for (const Band& b : bands)
        render::fill_rect(img, b.x, b.y, b.w, b.h, b.colour);
    return img;
}

// The colour a pixel of `c` becomes in the backdrop: darkened toward GROUND2.
Rgba darkened(Rgba c) {
    const auto mix = [](int v, int g) { return static_cast<std::uint8_t>(v * 0.64 + g * 0.36 + 0.5); };
    return {mix(c.r, theme::GROUND2.r), mix(c.g, theme::GROUND2.g), mix(c.b, theme::GROUND2.b), 255};
}

void expect_near(Rgba actual, Rgba expected, int tolerance, const std::string& where) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
    EXPECT_EQ(actual.a, expected.a) << where;
}

TEST(BackgroundArt, CropsTheCentreWithTheFramesAspect) {
    const struct {
        int aw, ah;
        ArtBox crop;
    } cases[] = {
        {2000, 1336, {0, 0, 2000, 1336}},    // the frame's own size: whole
        {4000, 2672, {0, 0, 4000, 2672}},    // same aspect, larger: whole
        {1000, 1000, {0, 166, 1000, 668}},   // square: rows cut top and bottom
        {3000, 1000, {751, 0, 1497, 1000}},  // wide: 1497.006 columns kept
        {375, 400, {0, 75, 375, 250}},       // 250.5 rows round to the even 250
        {125, 100, {0, 8, 125, 84}},         // 83.5 rows round to the even 84
        {1, 1, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fundo_crop(c.aw, c.ah), c.crop) << c.aw << "x" << c.ah;
    }
}

TEST(BackgroundArt, HeroStripFollowsTheHerosAspectFromSixteenPercentDown) {
    const struct {
        int aw, ah;
        ArtBox strip;
    } cases[] = {
        {1000, 1000, {0, 160, 1000, 424}},   // 424.4 rows from row 160
        {1000, 430, {0, 6, 1000, 424}},      // row 69 is held to 430 - 424
        {1000, 424, {0, 0, 1000, 424}},      // the whole art
        {3000, 1000, {0, 0, 3000, 1000}},    // wider than the hero: the full height
        {2560, 1440, {0, 230, 2560, 1087}},  // 1086.6 rows from row 230.4
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hero_strip(c.aw, c.ah), c.strip) << c.aw << "x" << c.ah;
    }
}

TEST(BackgroundArt, RoundsHalvesToTheEvenNeighbour) {
    const struct {
        double v, rounded;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {83.5, 84}, {250.5, 250}, {250.49, 250}, {250.51, 251}, {68.8, 69}};
    for (const auto& c : cases)
        EXPECT_EQ(round_half_even(c.v), c.rounded) << c.v;
}

TEST(BackgroundArt, BackdropIsTheArtDarkenedAndOpaque) {
    const Rgba colour{200, 100, 50};
    const Image fundo = build_art_layers(art(640, 400, colour)).fundo;
    ASSERT_EQ(fundo.width(), 2000);
    ASSERT_EQ(fundo.height(), 1336);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {1999, 1335}, {1000, 668}, {5, 1300}}) {
        expect_near(pixel_at(fundo, x, y), darkened(colour), 1, std::to_string(x) + "," + std::to_string(y));
    }
}

TEST(BackgroundArt, ArtOfTheFramesSizeIsUsedWhole) {
    // Bands at the very edges survive only when nothing is cut away.
    const Image fundo = build_fundo(
        art(2000, 1336, GREEN, {{0, 0, 200, 1336, WHITE}, {1800, 0, 200, 1336, RED}, {0, 0, 2000, 100, BLUE}}));
    expect_near(pixel_at(fundo, 60, 700), darkened(WHITE), 2, "left band");
    expect_near(pixel_at(fundo, 1940, 700), darkened(RED), 2, "right band");
    expect_near(pixel_at(fundo, 1000, 20), darkened(BLUE), 2, "top band");
    expect_near(pixel_at(fundo, 1000, 700), darkened(GREEN), 2, "middle");
}

TEST(BackgroundArt, OtherAspectsAreCentreCroppedNeverStretched) {
    // Red lies only outside the centred crop; white bands mark the crop's own edges.
    const struct {
        const char* name;
        Image source;
        std::vector<std::pair<int, int>> white;  // backdrop pixels inside the marks
    } cases[] = {
        {"wide",
         art(4000, 1336, GREEN,
             {{0, 0, 1000, 1336, RED},
              {3000, 0, 1000, 1336, RED},
              {1000, 0, 200, 1336, WHITE},
              {2800, 0, 200, 1336, WHITE}}),
         {{60, 668}, {1940, 668}}},
        {"tall",
         art(1000, 2000, GREEN,
             {{0, 0, 1000, 666, RED},
              {0, 1334, 1000, 666, RED},
              {0, 666, 1000, 60, WHITE},
              {0, 1274, 1000, 60, WHITE}}),
         {{1000, 40}, {1000, 1296}}},
    };
    for (const auto& c : cases) {
        const Image fundo = build_fundo(c.source);
        for (const auto& [x, y] : c.white)
            expect_near(pixel_at(fundo, x, y), darkened(WHITE), 3, c.name);
        expect_near(pixel_at(fundo, 1000, 668), darkened(GREEN), 2, c.name);
        for (int y = 0; y < fundo.height(); y += 8) {
            for (int x = 0; x < fundo.width(); x += 8) {
                const Rgba p = pixel_at(fundo, x, y);
                ASSERT_LE(p.r, p.g + 3) << c.name << " red reached " << x << "," << y;
            }
        }
    }
}

TEST(BackgroundArt, HeroLayerShowsExactlyTheStrip) {
    const struct {
        const char* name;
        Image source;
        Rgba top, middle, bottom;
    } cases[] = {
        // Red above row 160 and blue from row 584 lie outside the strip and must not bleed in.
        {"square", art(1000, 1000, GREEN, {{0, 0, 1000, 160, RED}, {0, 584, 1000, 416, BLUE}}), GREEN, GREEN, GREEN},
        {"short", art(1000, 430, GREEN, {{0, 0, 1000, 6, RED}}), GREEN, GREEN, GREEN},
        // Too wide for the hero: every row is kept, squeezed into the hero's height.
        {"wide", art(3000, 1000, GREEN, {{0, 0, 3000, 20, RED}, {0, 980, 3000, 20, BLUE}}), RED, GREEN, BLUE},
    };
    for (const auto& c : cases) {
        const Image hero = build_hero_arte(c.source);
        ASSERT_EQ(hero.width(), 1244) << c.name;
        ASSERT_EQ(hero.height(), 528) << c.name;
        expect_near(pixel_at(hero, 622, 1), c.top, 2, std::string(c.name) + " top");
        expect_near(pixel_at(hero, 622, 264), c.middle, 2, std::string(c.name) + " middle");
        expect_near(pixel_at(hero, 622, 526), c.bottom, 2, std::string(c.name) + " bottom");
    }
}

TEST(BackgroundArt, WideArtIsStretchedAcrossTheHero) {
    const Image hero = build_hero_arte(art(3000, 1000, GREEN, {{0, 0, 1000, 1000, RED}, {2000, 0, 1000, 1000, BLUE}}));
    expect_near(pixel_at(hero, 200, 264), RED, 2, "left third");
    expect_near(pixel_at(hero, 622, 264), GREEN, 2, "middle third");
    expect_near(pixel_at(hero, 1040, 264), BLUE, 2, "right third");
}

TEST(BackgroundArt, HeroLayerIsOpaqueInsideItsRoundedOutlineOnly) {
    const Image hero = build_art_layers(art(1000, 1000, GREEN)).hero_arte;
    const struct {
        int x, y;
        int alpha;
    } cases[] = {
        {0, 0, 0},       {1243, 0, 0},  {0, 527, 0},      {1243, 527, 0},  {3, 3, 0},  // corners
        {622, 0, 255},   {0, 264, 255}, {1243, 264, 255}, {622, 527, 255},             // edge midpoints
        {622, 264, 255}, {10, 10, 255}, {1233, 517, 255},                              // inside
    };
    for (const auto& c : cases)
        EXPECT_EQ(hero.pixel(c.x, c.y) >> 24, static_cast<unsigned>(c.alpha)) << c.x << "," << c.y;
}

TEST(BackgroundArt, TransparentArtIsTakenOpaque) {
    const Image fundo = build_art_layers(art(400, 300, Rgba{200, 100, 50, 0x80})).fundo;
    expect_near(pixel_at(fundo, 1000, 668), darkened({200, 100, 50}), 2, "centre");
}

// Writes `img` (opaque) as a PNG file.
void write_png(const std::filesystem::path& path, const Image& img) {
    std::vector<std::uint32_t> packed;
    for (int y = 0; y < img.height(); ++y)
        packed.insert(packed.end(), img.row32(y), img.row32(y) + img.width());
    testing::write_png_file(path, img.width(), img.height(), packed.data());
}

TEST(BackgroundArt, LoadingGivesBothLayersOrNeither) {
    testing::TempDir dir;
    write_png(dir.path() / "good.png", art(300, 200, GREEN));
    dir.write("corrupt.jpg", std::string("\xFF\xD8\xFF\xE0") + " not really a jpeg");
    dir.write("empty.jpg", "");

    const auto good = load_art_layers(dir.path() / "good.png");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->fundo.width(), 2000);
    EXPECT_EQ(good->hero_arte.width(), 1244);

    for (const char* name : {"missing.jpg", "corrupt.jpg", "empty.jpg"}) {
        EXPECT_FALSE(load_art_layers(dir.path() / name).has_value()) << name;
    }
}

// The launcher asks for the layers of its art as it starts and takes them for its first frame: the
// prefetch answers for its own file, once.
TEST(BackgroundArt, APrefetchIsTakenOnceAndOnlyForItsOwnFile) {
    testing::TempDir dir;
    write_png(dir.path() / "green.png", art(300, 200, GREEN));
    write_png(dir.path() / "red.png", art(300, 200, RED));
    const Rgba green_backdrop = pixel_at(build_fundo(art(300, 200, GREEN)), 1000, 668);

    prefetch_art_layers(dir.path() / "green.png");
    const auto red = take_art_layers(dir.path() / "red.png");
    ASSERT_TRUE(red.has_value());
    expect_near(pixel_at(red->fundo, 1000, 668), darkened(RED), 2, "another file is loaded, not the prefetch");

    const auto green = take_art_layers(dir.path() / "green.png");
    ASSERT_TRUE(green.has_value());
    EXPECT_EQ(pixel_at(green->fundo, 1000, 668), green_backdrop);
    EXPECT_EQ(green->hero_arte.width(), HERO_ARTE_W);
    ASSERT_EQ(green->canvas.width(), FUNDO_W) << "the prefetch also makes the first frame's surface";
    EXPECT_EQ(pixel_at(green->canvas, 1000, 668), green_backdrop);

    std::filesystem::remove(dir.path() / "green.png");
    EXPECT_FALSE(take_art_layers(dir.path() / "green.png").has_value()) << "the prefetch was taken already";
}

// The prefetch also makes the hero card's backdrop, from the hero layer it hands over; the
// launcher keeps it as the backdrop of that layer, so the first frame's card is the one the card
// would have made for itself.
TEST(BackgroundArt, APrefetchAlsoMakesTheHeroCardsBackdropOverItsOwnLayer) {
    testing::TempDir dir;
    // Bands inside the hero strip, so that a backdrop made from the wrong image shows.
    write_png(dir.path() / "banded.png", art(1300, 900, BLUE, {{0, 150, 1300, 60, RED}, {600, 0, 80, 900, WHITE}}));
    const auto alone = load_art_layers(dir.path() / "banded.png");
    ASSERT_TRUE(alone.has_value());
    EXPECT_TRUE(alone->hero_backdrop.empty()) << "only the prefetch makes it";

    prefetch_art_layers(dir.path() / "banded.png");
    auto layers = take_art_layers(dir.path() / "banded.png");
    ASSERT_TRUE(layers.has_value());
    ASSERT_EQ(layers->hero_backdrop.width(), HERO_ARTE_W);
    ASSERT_EQ(layers->hero_backdrop.height(), HERO_ARTE_H);
    EXPECT_EQ(testing::differing_pixels(layers->hero_arte, alone->hero_arte, 0, 0, HERO_ARTE_W, HERO_ARTE_H), 0);

    // What the card makes for itself from a layer it has not seen, against the kept one.
    const auto fresh = std::make_shared<const Image>(alone->hero_arte);
    const Image made = hero_backdrop(fresh, tag_style(""));
    EXPECT_EQ(testing::differing_pixels(layers->hero_backdrop, made, 0, 0, HERO_ARTE_W, HERO_ARTE_H), 0);

    const auto kept_layer = std::make_shared<const Image>(std::move(layers->hero_arte));
    keep_art_backdrop(kept_layer, Image::filled(HERO_ARTE_W, HERO_ARTE_H, GREEN));
    for (const char* tag : {"", "evento", "loja"}) {
        EXPECT_EQ(pixel_at(hero_backdrop(kept_layer, tag_style(tag)), 600, 300), GREEN)
            << "the kept backdrop answers for its layer whatever the tag: " << tag;
    }
    EXPECT_EQ(testing::differing_pixels(hero_backdrop(fresh, tag_style("")), made, 0, 0, HERO_ARTE_W, HERO_ARTE_H), 0)
        << "another layer gets its own backdrop";
}

}  // namespace
}  // namespace veyra::screen
