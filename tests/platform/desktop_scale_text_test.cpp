/*
 * Table tests for two parsers that turn desktop settings into a scale factor: one reads the text
 * of an X resource database, the other the text of a single value, and both answer nullopt when
 * the text gives no usable scale.
 */
#include "platform/common/desktop_scale_text.hpp"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace veyra::platform {
namespace {

TEST(DesktopScaleText, XftDpiIsReadFromTheResourceDatabase) {
    // The scale is the DPI over 96, so 144 gives 1.5 and 120 gives 1.25. These quotients are exact
    // in binary, which is why EXPECT_EQ can compare the doubles.
    const struct {
        std::string_view resources;
        std::optional<double> scale;
    } cases[] = {
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5},
        {"Xft.dpi:\t120", 1.25},
        {"Xft.dpi: 192 \n", 2.0},
        {"Xft.dpi:\t96\nXft.dpi:\t192\n", 2.0},  // the last one wins
        {"Xcursor.size:\t48\nXft.rgba:\trgb\n", std::nullopt},
        {"Xft.dpi:\tbig\n", std::nullopt},
        {"Xft.dpi:\t0\n", std::nullopt},
        {"MyXft.dpi:\t144\n*Xft.dpi:\t144\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(xft_dpi_scale(c.resources), c.scale) << c.resources;
}

TEST(DesktopScaleText, GdkScaleIsAWholeNumberFromOne) {
    const struct {
        std::string_view value;
        std::optional<double> scale;
    } cases[] = {
        {"2", 2.0}, {"1", 1.0}, {" 3 ", 3.0}, {"0", std::nullopt}, {"1.5", std::nullopt},
        {"-2", std::nullopt}, {"", std::nullopt}, {"two", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(gdk_scale(c.value), c.scale) << "'" << c.value << "'";
}

}  // namespace
}  // namespace veyra::platform
