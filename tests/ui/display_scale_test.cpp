/*
 * Checks the arithmetic between logical pixels, in which sizes and pointer positions are
 * expressed, and the window's real pixels. Each test walks a table of worked cases: placing a
 * scaled window on a screen, mapping pointer pixels back to logical ones, rounding logical edges
 * to pixels, and settling the scale itself. That scale comes from a variable's text or else from
 * the desktop's value, and usable results stay between 1 and 4.
 */
#include "ui/display_scale.hpp"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace veyra::ui {
namespace {

TEST(DisplayScale, WindowSizesAndPlacesFollowTheScale) {
    const struct {
        double scale;
        Size size;
        int x, y;  // on a 2560 x 1440 screen
    } cases[] = {
        {1.0, {1000, 668}, 780, 257},   {1.25, {1250, 835}, 655, 201}, {1.5, {1500, 1002}, 530, 146},
        {1.75, {1750, 1169}, 405, 90},  {2.0, {2000, 1336}, 280, 34},  {2.5, {2500, 1670}, 30, -77},
        // Between the steps Windows offers, the nearest pixel: 1000 x 1.1 is 1100, 668 x 1.1 is 734.8.
        {1.1, {1100, 735}, 730, 235},
    };
    for (const auto& c : cases) {
        // The screen is given in real pixels and the window in logical ones, so only the window is
        // scaled. At 1.25 it is 1250 x 835, leaving 1310 / 2 = 655 on the left and 605 / 3 = 201
        // above.
        const Placement p = centred_placement({2560, 1440}, {1000, 668}, c.scale);
        EXPECT_EQ(p.size.width, c.size.width) << c.scale;
        EXPECT_EQ(p.size.height, c.size.height) << c.scale;
        EXPECT_EQ(p.x, c.x) << c.scale;
        // A window taller than the screen sits above its top by a third of the excess, rounded down.
        EXPECT_EQ(p.y, c.y) << c.scale;
    }
}

// The result is (pixel + 0.5) / scale rounded down. Pixel 1 at 1.5 gives 1.5 / 1.5 = 1, where the
// pixel's left edge would give 0. Rounding down also keeps pixel -1 outside the window, at -1 and
// not 0.
TEST(DisplayScale, AWindowPixelMapsToTheLogicalPixelHoldingItsCentre) {
    const struct {
        int pixel;
        double scale;
        int logical;
    } cases[] = {
        {0, 1.0, 0},    {999, 1.0, 999}, {-1, 1.0, -1},  {1, 2.0, 0},     {2, 2.0, 1},    {1999, 2.0, 999},
        {0, 1.5, 0},    {1, 1.5, 1},     {2, 1.5, 1},    {3, 1.5, 2},     {1499, 1.5, 999}, {1250, 1.25, 1000},
        {1249, 1.25, 999}, {-1, 1.5, -1}, {-2, 2.0, -1}, {2999, 3.0, 999},
    };
    for (const auto& c : cases) EXPECT_EQ(to_logical(c.pixel, c.scale), c.logical) << c.pixel << " at " << c.scale;

    // Screen coordinates are the window system's and stay as they came.
    const PointerEvent e = to_logical(PointerEvent{300, 151, 1300, 651}, 1.5);
    EXPECT_EQ(e.x, 200);
    EXPECT_EQ(e.y, 101);
    EXPECT_EQ(e.screen_x, 1300);
    EXPECT_EQ(e.screen_y, 651);
}

// Halves round away from zero: 770 x 1.25 = 962.5 becomes 963, and -12.5 becomes -13.
TEST(DisplayScale, LogicalEdgesRoundToTheNearestWindowPixel) {
    const struct {
        double logical, scale;
        int pixel;
    } cases[] = {
        {770, 1.0, 770}, {770, 1.25, 963}, {770, 1.5, 1155}, {770, 2.0, 1540}, {593, 1.25, 741},
        {593, 1.5, 890}, {0.5, 1.0, 1},    {222, 1.25, 278},  {-10, 1.25, -13},
    };
    for (const auto& c : cases) EXPECT_EQ(to_window_pixels(c.logical, c.scale), c.pixel) << c.logical << " at " << c.scale;
}

// Positive values outside the range are clamped, so 0.5 gives 1 and 10 gives 4, but 10.5 is
// already refused as no plausible scale.
TEST(DisplayScale, TheVariableIsADecimalScaleClampedToTheRangeElseNothing) {
    const struct {
        std::string_view text;
        std::optional<double> scale;
    } cases[] = {
        {"1.5", 1.5},     {"2", 2.0},        {" 1.25\n", 1.25}, {"+1.75", 1.75},  {"4", 4.0},
        {"0.5", 1.0},     {"6", 4.0},        {"10", 4.0},       {"10.5", {}},     {"1e2", {}},
        {"", {}},         {"   ", {}},       {"abc", {}},       {"1.5x", {}},     {"1,5", {}},
        {"0", {}},        {"-2", {}},        {"nan", {}},       {"inf", {}},      {"0x2", {}},
        {"1.5.1", {}},    {"99999999999999999999999", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_scale(c.text), c.scale) << "'" << c.text << "'";
}

// A variable that is set but unusable gives 1 and does not fall back to the desktop: "rubbish"
// with a desktop at 1.5 yields 1. Desktop values slightly out of range are clamped, while 0, -1
// and 1e9 count as nonsense and also yield 1.
TEST(DisplayScale, TheVariableOverridesTheDesktopAndNonsenseGivesOne) {
    const struct {
        std::optional<std::string_view> variable;
        std::optional<double> desktop;
        double scale;
    } cases[] = {
        {std::nullopt, std::nullopt, 1.0}, {std::nullopt, 1.5, 1.5},  {std::nullopt, 1.25, 1.25},
        {std::nullopt, 0.75, 1.0},         {std::nullopt, 5.0, 4.0},  {std::nullopt, 0.0, 1.0},
        {std::nullopt, -1.0, 1.0},         {std::nullopt, 1e9, 1.0},  {"2", 1.5, 2.0},
        {"rubbish", 1.5, 1.0},             {"", 2.0, 1.0},            {"1.5", std::nullopt, 1.5},
    };
    for (const auto& c : cases) {
        // The -99 only marks an absent desktop value in the failure text; no row uses it as input.
        EXPECT_EQ(chosen_scale(c.variable, c.desktop), c.scale)
            << (c.variable ? std::string(*c.variable) : "unset") << " / " << c.desktop.value_or(-99);
    }
}

}  // namespace
}  // namespace veyra::ui
