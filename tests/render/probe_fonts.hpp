// The probe fonts of probe_fonts.py: made by the build where it found a Python with fontTools
// (VEYRA2_PROBE_FONTS_DIR), else once per test process. Their glyphs are rectangles of known size,
// so measurements and drawn pixels can be checked against numbers worked out by hand.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "render/font.hpp"
#include "support/temp_dir.hpp"

namespace veyra::testing {

struct ProbeFonts {
    std::optional<std::filesystem::path> dir;  // set when the fonts were made
    std::string why_not;                       // otherwise, the reason
};

inline std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

inline const ProbeFonts& probe_fonts() {
    static TempDir folder;
    static const ProbeFonts fonts = [] {
        ProbeFonts made;
#ifdef VEYRA2_PROBE_FONTS_DIR
        const std::filesystem::path built = platform::path_from_utf8(VEYRA2_PROBE_FONTS_DIR);
        std::error_code ec;
        if (std::filesystem::is_regular_file(built / "probe_static.ttf", ec)) {
            made.dir = built;
            return made;
        }
#endif
        const std::filesystem::path script = std::filesystem::path(__FILE__).parent_path() / "probe_fonts.py";
        std::string python;
        for (const char* candidate : {"python3", "/usr/bin/python3"}) {
            const std::string probe =
                std::string(candidate) + " -c 'import fontTools.fontBuilder' >/dev/null 2>&1";
            if (std::system(probe.c_str()) == 0) {
                python = candidate;
                break;
            }
        }
        if (python.empty()) {
            made.why_not = "no python3 with fontTools to build the probe fonts";
            return made;
        }
        const std::string command =
            python + " " + shell_quoted(script.string()) + " " + shell_quoted(folder.path().string());
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "probe_fonts.py failed: " << command;
            made.why_not = "probe_fonts.py failed";
            return made;
        }
        made.dir = folder.path();
        return made;
    }();
    return fonts;
}

// A probe font at `px` pixels; fails the test when the file exists but cannot be opened.
inline std::shared_ptr<render::Font> open_probe(const std::string& name, int px) {
    auto font = render::Font::open(*probe_fonts().dir / name, px);
    EXPECT_NE(font, nullptr) << name;
    return font;
}

}  // namespace veyra::testing

// Skips the test, saying why, when the probe fonts cannot be made on this machine.
#define VEYRA2_REQUIRE_PROBE_FONTS()                                           \
    do {                                                                       \
        if (!::veyra::testing::probe_fonts().dir) {                            \
            GTEST_SKIP() << ::veyra::testing::probe_fonts().why_not;           \
        }                                                                      \
    } while (false)
