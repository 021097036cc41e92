// JPEG through the TurboJPEG API of libjpeg-turbo. libjpeg's warnings (a premature end of data,
// corrupt entropy data) stop the decode and count as failures: a picture with grey bands is worse
// than none.
#include <turbojpeg.h>

#include <memory>
#include <string>
#include <utility>

#include "render/decode_formats.hpp"

namespace veyra::render::decode_detail {

namespace {

struct TjDestroy {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDestroy>;

std::string turbojpeg_message(void* handle) {
    const char* text = tjGetErrorStr2(handle);
    return text != nullptr ? std::string(text) : std::string("unknown libjpeg failure");
}

// The size of the smallest reduction libjpeg-turbo offers that `large_enough` accepts; the whole
// size when none is.
std::pair<int, int> reduced_size(int width, int height, const LargeEnough& large_enough) {
    std::pair<int, int> best{width, height};
    if (!large_enough) return best;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; factors != nullptr && i < count; ++i) {
        const tjscalingfactor factor = factors[i];
        if (factor.num <= 0 || factor.num >= factor.denom) continue;
        const int w = TJSCALED(width, factor);
        const int h = TJSCALED(height, factor);
        if (w < 1 || h < 1 || static_cast<long long>(w) * h >= static_cast<long long>(best.first) * best.second) continue;
        if (large_enough(w, h)) best = {w, h};
    }
    return best;
}

}  // namespace

Image decode_jpeg(std::span<const std::uint8_t> bytes, const LargeEnough& large_enough) {
    const TjHandle handle(tjInitDecompress());
    if (!handle) throw DecodeError("JPEG decoder could not start: " + turbojpeg_message(nullptr));
    const auto size = static_cast<unsigned long>(bytes.size());

    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(handle.get(), bytes.data(), size, &width, &height, &subsampling, &colourspace) != 0) {
        throw DecodeError("JPEG header is invalid: " + turbojpeg_message(handle.get()));
    }
    check_size("JPEG", width, height);
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK) throw DecodeError("CMYK JPEG images are not supported");

    // TJPF_BGRA writes the little-endian 0xAARRGGBB word with an opaque alpha: nothing to
    // premultiply.
    const auto [out_width, out_height] = reduced_size(width, height, large_enough);
    Image out(out_width, out_height);
    const int flags = TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    if (tjDecompress2(handle.get(), bytes.data(), size, out.data(), out_width, out.stride(), out_height, TJPF_BGRA,
                      flags) !=
        0) {
        throw DecodeError("JPEG image is truncated or corrupt: " + turbojpeg_message(handle.get()));
    }
    out.mark_dirty();
    return out;
}

}  // namespace veyra::render::decode_detail
