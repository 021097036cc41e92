/*
 * Checks that a picture is a non-empty ARGB32 image, encodes it and puts the file in place. Both
 * writers write to the name from temporary() and then hand it to move_into_place(), so the final
 * name is touched only by a rename. The JPEG is compressed in memory first, while cairo encodes
 * the PNG straight into the temporary file.
 */
#include "art_files.hpp"

#include <turbojpeg.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace veyra::art {

namespace {

// The suffix goes after the extension, so sky.png becomes sky.png.tmp in the same directory, where
// a rename can move it without copying.
std::filesystem::path temporary(const std::filesystem::path& path) {
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    return tmp;
}

void move_into_place(const std::filesystem::path& tmp, const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        // Reusing ec keeps a failed remove silent; the caller hears of the failed move.
        std::filesystem::remove(tmp, ec);
        throw std::runtime_error("cannot move " + tmp.string() + " to " + path.string());
    }
}

}  // namespace

void write_jpeg(const render::Image& image, const std::filesystem::path& path, int quality) {
    if (image.empty() || image.format() != render::Image::Format::argb32) {
        throw std::runtime_error("JPEG needs an ARGB32 image");
    }
    const std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
    if (!tj) throw std::runtime_error("TurboJPEG compressor unavailable");
    unsigned char* jpeg = nullptr;
    unsigned long jpeg_size = 0;
    // ARGB32 words sit in memory as B, G, R, A on the little-endian machines this tool runs on;
    // the picture is opaque, so the fourth byte is ignored.
    const int rc = tjCompress2(tj.get(), image.data(), image.width(), image.stride(), image.height(), TJPF_BGRX, &jpeg,
                               &jpeg_size, TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
    // TurboJPEG allocates the buffer, so tjFree must release it. Taking ownership before rc is
    // checked frees it on the throw as well.
    const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(jpeg, tjFree);
    if (rc != 0) throw std::runtime_error(std::string("JPEG encoding failed: ") + tjGetErrorStr2(tj.get()));
    const std::filesystem::path tmp = temporary(path);
    {
        // The block closes the file before it is renamed.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(owned.get()), static_cast<std::streamsize>(jpeg_size));
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    move_into_place(tmp, path);
}

void write_png(const render::Image& image, const std::filesystem::path& path) {
    if (image.empty() || image.format() != render::Image::Format::argb32) {
        throw std::runtime_error("PNG needs an ARGB32 image");
    }
    const std::filesystem::path tmp = temporary(path);
    cairo_surface_flush(image.surface());
    if (cairo_surface_write_to_png(image.surface(), tmp.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        throw std::runtime_error("cannot write " + tmp.string());
    }
    move_into_place(tmp, path);
}

}  // namespace veyra::art
