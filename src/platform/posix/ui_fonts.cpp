#include <fontconfig/fontconfig.h>

#include "platform/platform.hpp"

namespace veyra::platform {

namespace {

// Asks fontconfig for its best sans-serif match: the face the desktop itself uses for its
// interface, or whatever installed face comes closest.
std::filesystem::path match_sans(int weight) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return {};
    std::filesystem::path file;
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch && name != nullptr) {
        file = reinterpret_cast<const char*>(name);
    }
    FcPatternDestroy(match);
    return file;
}

}  // namespace

std::filesystem::path ui_font_file(FontWeight weight) {
    // The desktop's configuration does not change under a running launcher; one lookup each.
    static const std::filesystem::path regular = match_sans(FC_WEIGHT_REGULAR);
    static const std::filesystem::path bold = match_sans(FC_WEIGHT_BOLD);
    return weight == FontWeight::Bold ? bold : regular;
}

void register_private_font(const std::filesystem::path& font_file) {
    // Application fonts live in the current configuration only, so nothing outlives the process.
    FcConfig* config = FcConfigGetCurrent();
    if (config == nullptr) return;
    FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(font_file.c_str()));
}

}  // namespace veyra::platform
