#include "render/font.hpp"

#include <cairo-ft.h>
#if CAIRO_HAS_FC_FONT
#include <fontconfig/fontconfig.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/utf8.hpp"
#include "platform/platform.hpp"

namespace veyra::render {

namespace {

using Bytes = std::vector<FT_Byte>;

// One FreeType library for the process. It is never released: cairo may drop its last reference to
// a face at any time, and the face must find its library alive then.
FT_Library ft_library() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) return static_cast<FT_Library>(nullptr);
        return made;
    }();
    return library;
}

std::shared_ptr<const Bytes> read_font_bytes(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size == 0 || size > Font::MAX_FILE_BYTES) return nullptr;
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    auto bytes = std::make_shared<Bytes>(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size));
    if (static_cast<std::uintmax_t>(in.gcount()) != size) return nullptr;
    return bytes;
}

// The bytes of a font file, read once while any font made from them is alive: every size of a
// face shares one copy.
std::shared_ptr<const Bytes> read_font_file(const std::filesystem::path& file) {
    static std::mutex guard;
    static std::map<std::filesystem::path, std::weak_ptr<const Bytes>> loaded;
    const std::lock_guard<std::mutex> lock(guard);
    std::weak_ptr<const Bytes>& slot = loaded[file];
    if (std::shared_ptr<const Bytes> bytes = slot.lock()) return bytes;
    std::shared_ptr<const Bytes> bytes = read_font_bytes(file);
    slot = bytes;
    return bytes;
}

// A name-table string as UTF-8: UTF-16BE for the Unicode and Windows platforms, single bytes
// (read as Latin-1, exact for the ASCII that instance names use) for the Macintosh one.
std::string decode_name(const FT_SfntName& name) {
    std::string out;
    if (name.platform_id == TT_PLATFORM_MACINTOSH) {
        for (FT_UInt i = 0; i < name.string_len; ++i) utf8::append(out, name.string[i]);
        return out;
    }
    for (FT_UInt i = 0; i + 1 < name.string_len; i += 2) {
        char32_t unit = (char32_t{name.string[i]} << 8) | name.string[i + 1];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < name.string_len) {
            const char32_t low = (char32_t{name.string[i + 2]} << 8) | name.string[i + 3];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
        utf8::append(out, unit);
    }
    return out;
}

// The best entry of name `id`: Windows English first, then any Windows or Unicode entry, then
// Macintosh.
std::string sfnt_name(FT_Face face, FT_UInt id) {
    int best_rank = 0;
    std::string best;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name{};
        if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != id) continue;
        int rank = 1;
        if (name.platform_id == TT_PLATFORM_MICROSOFT) rank = name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 4 : 3;
        if (name.platform_id == TT_PLATFORM_APPLE_UNICODE) rank = 2;
        if (rank > best_rank) {
            best_rank = rank;
            best = decode_name(name);
        }
    }
    return best;
}

std::vector<std::string> named_instances(FT_Face face) {
    std::vector<std::string> names;
    if (!FT_HAS_MULTIPLE_MASTERS(face)) return names;
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(face, &mm) != 0 || mm == nullptr) return names;
    for (FT_UInt i = 0; i < mm->num_namedstyles; ++i) names.push_back(sfnt_name(face, mm->namedstyle[i].strid));
    FT_Done_MM_Var(ft_library(), mm);
    return names;
}

// One instance of the face prepared for drawing.
struct Rendering {
    cairo_font_face_t* face = nullptr;
    cairo_scaled_font_t* scaled = nullptr;
    double ascender = 0;

    Rendering() = default;
    Rendering(const Rendering&) = delete;
    Rendering& operator=(const Rendering&) = delete;
    Rendering(Rendering&& other) noexcept
        : face(std::exchange(other.face, nullptr)),
          scaled(std::exchange(other.scaled, nullptr)),
          ascender(other.ascender) {}
    Rendering& operator=(Rendering&& other) noexcept {
        if (this != &other) {
            reset();
            face = std::exchange(other.face, nullptr);
            scaled = std::exchange(other.scaled, nullptr);
            ascender = other.ascender;
        }
        return *this;
    }
    ~Rendering() { reset(); }

    void reset() {
        if (scaled != nullptr) cairo_scaled_font_destroy(std::exchange(scaled, nullptr));
        if (face != nullptr) cairo_font_face_destroy(std::exchange(face, nullptr));
    }
};

#if CAIRO_HAS_FC_FONT
// cairo opens the file itself through a pattern naming it (see make_rendering for why).
cairo_font_face_t* cairo_face_for(const std::filesystem::path& file, const std::shared_ptr<const Bytes>&,
                                  FT_Long index) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return nullptr;
    const std::u8string name = file.u8string();
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, static_cast<int>(index));
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    return face;
}
#else
// Without fontconfig (the Windows build) cairo takes a FreeType face of ours, one per instance,
// opened on the shared bytes with the instance in its index, so that cairo's caches never see
// one face change instance. The face and the bytes live until cairo drops the font face.
struct CairoOwnedFace {
    FT_Face face = nullptr;
    std::shared_ptr<const Bytes> bytes;
};

// FreeType asks that faces of one library be made and released one at a time.
std::mutex& face_lifetime_guard() {
    static std::mutex guard;
    return guard;
}

void release_cairo_owned_face(void* data) {
    auto* owned = static_cast<CairoOwnedFace*>(data);
    {
        const std::lock_guard<std::mutex> lock(face_lifetime_guard());
        FT_Done_Face(owned->face);
    }
    delete owned;
}

cairo_font_face_t* cairo_face_for(const std::filesystem::path&, const std::shared_ptr<const Bytes>& bytes,
                                  FT_Long index) {
    static const cairo_user_data_key_t owned_face_key{};
    auto owned = std::make_unique<CairoOwnedFace>();
    owned->bytes = bytes;
    {
        const std::lock_guard<std::mutex> lock(face_lifetime_guard());
        if (FT_New_Memory_Face(ft_library(), bytes->data(), static_cast<FT_Long>(bytes->size()), index,
                               &owned->face) != 0) {
            return nullptr;
        }
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(owned->face, 0);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        release_cairo_owned_face(owned.release());
        return nullptr;
    }
    if (cairo_font_face_set_user_data(face, &owned_face_key, owned.get(), release_cairo_owned_face) !=
        CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        release_cairo_owned_face(owned.release());
        return nullptr;
    }
    owned.release();
    return face;
}
#endif

// The face in `instance` made ready for drawing. cairo opens the file itself, naming the instance
// in the face index as FreeType reads it: a face handed over to cairo would cost a small leak of
// cairo's for every variable face, and switching the instance of a face cairo already holds would
// go unnoticed by its caches. Our own FreeType face serves only to read the size's ascender.
std::optional<Rendering> make_rendering(const std::filesystem::path& file, const std::shared_ptr<const Bytes>& bytes,
                                        int px, std::optional<std::size_t> instance) {
    FT_Library library = ft_library();
    if (library == nullptr) return std::nullopt;
    const FT_Long index = instance ? static_cast<FT_Long>((*instance + 1) << 16) : 0;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &face) != 0) {
        return std::nullopt;
    }
    const bool sized = (!instance || FT_Set_Named_Instance(face, static_cast<FT_UInt>(*instance + 1)) == 0) &&
                       FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px)) == 0;
    const double ascender = std::ceil(static_cast<double>(face->size->metrics.ascender) / 64.0);
    FT_Done_Face(face);
    if (!sized) return std::nullopt;

    Rendering r;
    r.ascender = ascender;
    r.face = cairo_face_for(file, bytes, index);
    if (r.face == nullptr) return std::nullopt;
    if (cairo_font_face_status(r.face) != CAIRO_STATUS_SUCCESS) return std::nullopt;

    // Unhinted outlines at the positions HarfBuzz gives, with grey coverage: the frame is drawn at
    // twice its size and reduced, which is where the smoothing comes from.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_matrix_t size;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&size, px, px);
    cairo_matrix_init_identity(&identity);
    r.scaled = cairo_scaled_font_create(r.face, &size, &identity, options);
    cairo_font_options_destroy(options);
    if (cairo_scaled_font_status(r.scaled) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    // cairo opens the file now, so a file that went away since it was read fails here, not in a frame.
    cairo_font_extents_t extents{};
    cairo_scaled_font_extents(r.scaled, &extents);
    if (cairo_scaled_font_status(r.scaled) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    return r;
}

struct HbFontDeleter {
    void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};

}  // namespace

struct Font::Impl {
    std::filesystem::path file;
    int px = Font::BUILTIN_PX;
    std::shared_ptr<const Bytes> bytes;  // null for the box face
    std::vector<std::string> names;
    std::optional<std::size_t> instance;
    Rendering rendering;
    std::unique_ptr<hb_font_t, HbFontDeleter> shaper;

    [[nodiscard]] bool boxes() const { return bytes == nullptr; }
    // The box face's proportions, in whole pixels.
    [[nodiscard]] double box_advance() const { return std::round(px * 0.55); }
    [[nodiscard]] double box_height() const { return std::round(px * 0.7); }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

std::shared_ptr<Font> Font::open(const std::filesystem::path& file, int px) {
    px = std::max(px, 1);
    std::shared_ptr<const Bytes> bytes = read_font_file(file);
    if (!bytes) return nullptr;
    std::optional<Rendering> rendering = make_rendering(file, bytes, px, std::nullopt);
    if (!rendering) return nullptr;

    auto impl = std::make_unique<Impl>();
    impl->file = file;
    impl->px = px;
    impl->bytes = bytes;
    {
        FT_Face probe = nullptr;
        if (FT_New_Memory_Face(ft_library(), bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &probe) == 0) {
            impl->names = named_instances(probe);
            FT_Done_Face(probe);
        }
    }
    impl->rendering = std::move(*rendering);

    // HarfBuzz keeps the blob's bytes alive through its own reference to them.
    auto* keep = new std::shared_ptr<const Bytes>(bytes);
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes->data()),
                                     static_cast<unsigned>(bytes->size()), HB_MEMORY_MODE_READONLY, keep,
                                     [](void* p) { delete static_cast<std::shared_ptr<const Bytes>*>(p); });
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    impl->shaper.reset(hb_font_create(face));
    hb_face_destroy(face);
    hb_ot_font_set_funcs(impl->shaper.get());
    hb_font_set_scale(impl->shaper.get(), px * 64, px * 64);
    return std::shared_ptr<Font>(new Font(std::move(impl)));
}

std::shared_ptr<Font> Font::builtin() {
    const std::filesystem::path system = platform::ui_font_file(platform::FontWeight::Regular);
    if (!system.empty()) {
        if (std::shared_ptr<Font> font = open(system, BUILTIN_PX)) return font;
    }
    return box_face(BUILTIN_PX);
}

std::shared_ptr<Font> Font::box_face(int px) {
    auto impl = std::make_unique<Impl>();
    impl->px = std::max(px, 1);
    impl->rendering.ascender = std::round(impl->px * 0.8);
    return std::shared_ptr<Font>(new Font(std::move(impl)));
}

int Font::px() const { return impl_->px; }
const std::filesystem::path& Font::file() const { return impl_->file; }
const std::vector<std::string>& Font::instance_names() const { return impl_->names; }
std::optional<std::size_t> Font::instance() const { return impl_->instance; }

std::string Font::instance_name() const {
    if (!impl_->instance || *impl_->instance >= impl_->names.size()) return {};
    return impl_->names[*impl_->instance];
}

bool Font::set_instance(std::size_t index) {
    if (impl_->boxes() || index >= impl_->names.size()) return false;
    std::optional<Rendering> rendering = make_rendering(impl_->file, impl_->bytes, impl_->px, index);
    if (!rendering) return false;
    impl_->rendering = std::move(*rendering);
    hb_font_set_var_named_instance(impl_->shaper.get(), static_cast<unsigned>(index));
    impl_->instance = index;
    return true;
}

double Font::ascender() const { return impl_->rendering.ascender; }

cairo_scaled_font_t* Font::scaled_font() const { return impl_->rendering.scaled; }

ShapedText Font::shape(std::string_view text, double x, double baseline) const {
    ShapedText shaped;
    if (impl_->boxes()) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::optional<char32_t> cp = utf8::next(text, pos);
            if (!cp) ++pos;
            const unsigned long index = cp && utf8::is_space(*cp) ? 0 : 1;
            shaped.glyphs.push_back({index, x + shaped.advance, baseline});
            shaped.advance += impl_->box_advance();
        }
        return shaped;
    }
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(std::min<std::size_t>(text.size(), INT32_MAX)), 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(impl_->shaper.get(), buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    shaped.glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        shaped.glyphs.push_back({info[i].codepoint, x + shaped.advance + pos[i].x_offset / 64.0,
                                 baseline - pos[i].y_offset / 64.0});
        shaped.advance += pos[i].x_advance / 64.0;
    }
    hb_buffer_destroy(buffer);
    return shaped;
}

std::optional<InkBox> Font::ink(const ShapedText& shaped) const {
    if (shaped.glyphs.empty()) return std::nullopt;
    if (impl_->boxes()) {
        std::optional<InkBox> box;
        for (const cairo_glyph_t& g : shaped.glyphs) {
            if (g.index == 0) continue;
            const InkBox one{g.x + 1, g.y - impl_->box_height(), g.x + impl_->box_advance() - 1, g.y};
            if (!box) {
                box = one;
            } else {
                box->left = std::min(box->left, one.left);
                box->top = std::min(box->top, one.top);
                box->right = std::max(box->right, one.right);
                box->bottom = std::max(box->bottom, one.bottom);
            }
        }
        return box;
    }
    cairo_text_extents_t e{};
    cairo_scaled_font_glyph_extents(impl_->rendering.scaled, shaped.glyphs.data(), static_cast<int>(shaped.glyphs.size()),
                                    &e);
    if (e.width <= 0 || e.height <= 0) return std::nullopt;
    return InkBox{e.x_bearing, e.y_bearing, e.x_bearing + e.width, e.y_bearing + e.height};
}

}  // namespace veyra::render
