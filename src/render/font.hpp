// A font at one pixel size: a FreeType face in the chosen named instance of a variable font, which
// cairo draws glyphs from, and a HarfBuzz font in the same instance that shapes text into
// positioned glyphs.
// A font object that comes from `builtin()` never fails, even on a system without any font file.
//
// Threads: a font belongs to the user-interface thread, which is the only one that draws text.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veyra::render {

// Glyphs placed for cairo, and the pen's advance over the whole text.
struct ShapedText {
    std::vector<cairo_glyph_t> glyphs;
    double advance = 0;
};

// An ink box in pixels relative to the pen origin on the baseline; y grows downwards.
struct InkBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

class Font {
public:
    // Font files beyond this are not fonts the launcher ships or falls back on.
    static constexpr std::uintmax_t MAX_FILE_BYTES = 64u << 20;
    // The pixel size of the built-in font.
    static constexpr int BUILTIN_PX = 20;

    // The face of `file` at `px` pixels (at least 1), in its default instance; nullptr when the
    // file is missing, too large, or not a face FreeType can scale.
    static std::shared_ptr<Font> open(const std::filesystem::path& file, int px);
    // The last resort: the system's regular interface face at BUILTIN_PX, or when even that
    // cannot be had, a face that draws each character as an outlined box.
    static std::shared_ptr<Font> builtin();
    // The face of last resort: each character that is not a blank drawn as an outlined box.
    static std::shared_ptr<Font> box_face(int px);

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    [[nodiscard]] int px() const;
    // The file the face came from; empty for the box face.
    [[nodiscard]] const std::filesystem::path& file() const;

    // Names of the named instances, in the font's order; empty for a font that is not variable.
    [[nodiscard]] const std::vector<std::string>& instance_names() const;
    // The named instance in use; nullopt for the default instance.
    [[nodiscard]] std::optional<std::size_t> instance() const;
    [[nodiscard]] std::string instance_name() const;
    // Switches to named instance `index`; false (nothing changed) when there is no such instance
    // or the renderer refuses it.
    bool set_instance(std::size_t index);

    // The ascender line's distance above the baseline, in whole pixels.
    [[nodiscard]] double ascender() const;

    // `text` (UTF-8; invalid bytes shape as replacement characters) with its pen origin at
    // (x, baseline).
    [[nodiscard]] ShapedText shape(std::string_view text, double x, double baseline) const;
    // The union of the glyphs' ink, in the coordinates of the shaped glyphs; nullopt when nothing
    // is inked (blanks only, or no glyphs).
    [[nodiscard]] std::optional<InkBox> ink(const ShapedText& shaped) const;

    // cairo's scaled font for drawing the shaped glyphs; nullptr for the box face.
    [[nodiscard]] cairo_scaled_font_t* scaled_font() const;

    struct Impl;

private:
    explicit Font(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace veyra::render
