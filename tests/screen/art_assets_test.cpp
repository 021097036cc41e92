// The committed art, as the build installs it beside the program: it must decode with the
// launcher's own decoder, have the sizes the screen is laid out for, stay small enough to ship, and
// the shield must be a cut-out with smooth edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "platform/paths.hpp"
#include "render/decode.hpp"
#include "screen/background_art.hpp"

namespace veyra {
namespace {

constexpr std::uintmax_t MAX_ASSET_BYTES = std::uintmax_t{600} * 1024;

std::uint32_t alpha_at(const render::Image& img, int x, int y) {
    return img.pixel(x, y) >> 24;
}

struct ArtCase {
    const char* file;
    int width;
    int height;
    friend void PrintTo(const ArtCase& c, std::ostream* os) { *os << c.file; }
};

class ArtAsset : public ::testing::TestWithParam<ArtCase> {};

// The launcher decodes the background reduced to what its two layers need; they still come out at
// their full sizes.
TEST(BackgroundAsset, GivesBothLayersAtTheirSizes) {
    const std::optional<screen::ArtLayers> layers = screen::load_art_layers(asset({"background.jpg"}));
    ASSERT_TRUE(layers.has_value());
    EXPECT_EQ(layers->fundo.width(), screen::FUNDO_W);
    EXPECT_EQ(layers->fundo.height(), screen::FUNDO_H);
    EXPECT_EQ(layers->hero_arte.width(), screen::HERO_ARTE_W);
    EXPECT_EQ(layers->hero_arte.height(), screen::HERO_ARTE_H);
}

TEST_P(ArtAsset, DecodesAtItsSizeAndStaysSmall) {
    const ArtCase& c = GetParam();
    const std::filesystem::path path = asset({c.file});
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_LE(std::filesystem::file_size(path), MAX_ASSET_BYTES);
    const render::Image img = render::decode_image_file(path);
    EXPECT_EQ(img.width(), c.width);
    EXPECT_EQ(img.height(), c.height);
}

// The background is wider than the window's aspect, so the frame crops its sides and the hero
// takes a strip of its full width; both need it at least as large as the 2000 x 1336 surface.
INSTANTIATE_TEST_SUITE_P(Committed, ArtAsset,
                         ::testing::Values(ArtCase{"background.jpg", 2560, 1440}, ArtCase{"shield.png", 256, 256}),
                         [](const ::testing::TestParamInfo<ArtCase>& tested) {
                             std::string name = tested.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST(ShieldArt, IsACutOutWithSmoothEdges) {
    const render::Image shield = render::decode_image_file(asset({"shield.png"}));
    ASSERT_EQ(shield.width(), 256);
    ASSERT_EQ(shield.height(), 256);
    const int last = shield.width() - 1;
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{last, 0}, std::pair{0, last}, std::pair{last, last}}) {
        EXPECT_EQ(alpha_at(shield, x, y), 0U) << "corner " << x << "," << y;
    }
    EXPECT_EQ(alpha_at(shield, 128, 128), 255U);
    // Along the middle row the outline is crossed twice; antialiasing leaves partly covered
    // pixels there, where a shape drawn straight at this size would jump from 0 to 255.
    int partial = 0;
    for (int x = 0; x < shield.width(); ++x) {
        const std::uint32_t a = alpha_at(shield, x, 128);
        if (a > 0 && a < 255) ++partial;
    }
    EXPECT_GE(partial, 2);
}

}  // namespace
}  // namespace veyra
