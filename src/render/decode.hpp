// Turning JPEG, PNG and WebP bytes into premultiplied ARGB32 images. The format is told by the
// bytes' signature, never by a file name. Everything that comes in is untrusted: the size is read
// from the header and refused against the limits below before any pixel memory is taken, and a
// truncated or corrupt image is an error, never a partly filled picture.
//
// Threads: any thread; the functions share no state. The result can be handed to another thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "render/image.hpp"

namespace veyra::render {

// Images above these sizes are refused from their header alone.
inline constexpr int MAX_IMAGE_SIDE = 16384;
inline constexpr std::int64_t MAX_IMAGE_PIXELS = 40'000'000;
// The most bytes read from an image file on disk.
inline constexpr std::size_t MAX_IMAGE_FILE_BYTES = std::size_t{64} * 1024 * 1024;

// Every failure to read or decode an image; what() says which image part or limit failed.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ImageFormat { unknown, png, jpeg, webp };

// What decoding does with an image's alpha: keep it (premultiplying the colour by it), or drop it
// and make every pixel opaque in the colour the file stores for it, also where it is fully
// transparent. The colour of a pixel is lost once premultiplied, so dropping happens here or not
// at all.
enum class Transparency { keep, drop };

// The format whose signature starts `bytes`.
[[nodiscard]] ImageFormat sniff_format(std::span<const std::uint8_t> bytes);

// Decodes a whole image. Throws DecodeError for an unknown format, an oversized, truncated or
// corrupt image. Animated WebP and CMYK JPEG are refused.
[[nodiscard]] Image decode_image(std::span<const std::uint8_t> bytes, Transparency alpha = Transparency::keep);

// Whether a decoded picture of `width` x `height` is large enough for its use.
using LargeEnough = std::function<bool(int width, int height)>;

// decode_image at the smallest size `large_enough` accepts where the format can reduce while it
// decodes (JPEG, in eighths: far less work and memory than decoding whole and reducing after);
// other formats, and a JPEG no reduction of which is large enough, decode whole.
[[nodiscard]] Image decode_image_reduced(std::span<const std::uint8_t> bytes, const LargeEnough& large_enough);

// The bytes of an image file, at most MAX_IMAGE_FILE_BYTES. Throws DecodeError when the file is
// missing, unreadable or larger than that.
[[nodiscard]] std::vector<std::uint8_t> read_image_file(const std::filesystem::path& path);

// read_image_file, then decode_image.
[[nodiscard]] Image decode_image_file(const std::filesystem::path& path);

// read_image_file, then decode_image_reduced.
[[nodiscard]] Image decode_image_file_reduced(const std::filesystem::path& path, const LargeEnough& large_enough);

}  // namespace veyra::render
