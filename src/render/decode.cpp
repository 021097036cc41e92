/*
 * Turns image bytes or whole files into pixels, with the leading signature choosing the decoder.
 * The file functions first read everything into memory under a byte limit, then take the same path
 * as bytes already in memory. The JPEG and PNG decoders come back here for check_size before they
 * allocate pixels, and PNG ends in finish_alpha.
 */
#include "render/decode.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "render/decode_formats.hpp"

namespace veyra::render {

namespace decode_detail {

// The sides are long long so that PNG's unsigned 32-bit sizes arrive unchanged and cannot turn
// negative.
void check_size(std::string_view format_name, long long width, long long height) {
    const std::string name(format_name);
    if (width <= 0 || height <= 0) {
        throw DecodeError(name + " image has no pixels (" + std::to_string(width) + " x " + std::to_string(height) +
                          ")");
    }
    if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) {
        throw DecodeError(name + " image of " + std::to_string(width) + " x " + std::to_string(height) +
                          " exceeds MAX_IMAGE_SIDE (" + std::to_string(MAX_IMAGE_SIDE) + ")");
    }
    // Both sides are at most 16384 by now, so the product stays within 2^28. 8000 x 5000 is
    // exactly the limit and passes; 8000 x 5001 does not.
    if (width * height > MAX_IMAGE_PIXELS) {
        throw DecodeError(name + " image of " + std::to_string(width) + " x " + std::to_string(height) +
                          " exceeds MAX_IMAGE_PIXELS (" + std::to_string(MAX_IMAGE_PIXELS) + ")");
    }
}

void premultiply_rows(Image& image) {
    for (int y = 0; y < image.height(); ++y) {
        std::uint32_t* row = image.row32(y);
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t px = row[x];
            const std::uint32_t a = px >> 24;
            if (a == 255) continue;
            // Rounded (c * a) / 255 for the red-blue and the green lanes at once; the lanes
            // cannot carry into each other because c * a + 128 + its top byte stays below 2^16.
            std::uint32_t rb = (px & 0x00FF00FFU) * a + 0x00800080U;
            // Adding the top byte before the shift turns a division by 256 into one by 255. For c
            // = 200 and a = 128: 25600 + 128 = 25728, plus 100 is 25828, and the shift leaves 100.
            rb = ((rb + ((rb >> 8) & 0x00FF00FFU)) >> 8) & 0x00FF00FFU;
            const std::uint32_t g = ((px >> 8) & 0xFFU) * a + 128U;
            row[x] = (a << 24) | rb | (((g + (g >> 8)) >> 8) << 8);
        }
    }
    image.mark_dirty();
}

void drop_alpha_rows(Image& image) {
    for (int y = 0; y < image.height(); ++y) {
        std::uint32_t* row = image.row32(y);
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xFF000000U;
    }
    image.mark_dirty();
}

// Run this once per image: premultiplying a second time would darken translucent pixels again.
void finish_alpha(Image& image, Transparency alpha) {
    if (alpha == Transparency::drop) {
        drop_alpha_rows(image);
    } else {
        premultiply_rows(image);
    }
}

}  // namespace decode_detail

ImageFormat sniff_format(std::span<const std::uint8_t> bytes) {
    const auto starts_with = [&](std::size_t offset, std::string_view magic) {
        // The length is tested first, so input shorter than a signature simply does not match and
        // memcmp stays inside the span.
        return bytes.size() >= offset + magic.size() &&
               std::memcmp(bytes.data() + offset, magic.data(), magic.size()) == 0;
    };
    if (starts_with(0, "\x89PNG\r\n\x1a\n")) return ImageFormat::png;
    if (starts_with(0, "\xFF\xD8\xFF")) return ImageFormat::jpeg;
    // RIFF is a container that other formats share, so the type at offset 8 must match too; the
    // four bytes between hold a size.
    if (starts_with(0, "RIFF") && starts_with(8, "WEBP")) return ImageFormat::webp;
    return ImageFormat::unknown;
}

Image decode_image(std::span<const std::uint8_t> bytes, Transparency alpha) {
    switch (sniff_format(bytes)) {
        case ImageFormat::png:
            return decode_detail::decode_png(bytes, alpha);
        case ImageFormat::jpeg:
            // JPEG has no alpha, so there is nothing for `alpha` to decide.
            return decode_detail::decode_jpeg(bytes);
        case ImageFormat::webp:
            return decode_detail::decode_webp(bytes, alpha);
        case ImageFormat::unknown:
            break;
    }
    throw DecodeError(bytes.empty() ? "image is empty" : "image is not a PNG, JPEG or WebP");
}

Image decode_image_reduced(std::span<const std::uint8_t> bytes, const LargeEnough& large_enough) {
    if (sniff_format(bytes) == ImageFormat::jpeg) return decode_detail::decode_jpeg(bytes, large_enough);
    return decode_image(bytes);
}

std::vector<std::uint8_t> read_image_file(const std::filesystem::path& path) {
    const auto too_large = [&] {
        return DecodeError("image file " + path.string() + " exceeds MAX_IMAGE_FILE_BYTES (" +
                           std::to_string(MAX_IMAGE_FILE_BYTES) + ")");
    };
    std::error_code ec;
    // file_size returns the largest possible value on failure, which would look too large; testing
    // `ec` last lets such a file go on to the open below.
    if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > MAX_IMAGE_FILE_BYTES &&
        !ec) {
        throw too_large();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DecodeError("cannot open image file " + path.string() + ": " + std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    // The size seen above only spares reading a file that is plainly too large: the file may
    // grow meanwhile, or be a device that never ends, so the reading itself stops at the limit.
    std::vector<std::uint8_t> piece(std::size_t{256} * 1024);
    while (in) {
        // One byte beyond the limit is allowed in, which is how an oversized file shows itself. A
        // file of exactly the limit gets a room of 1, reads nothing more and passes.
        const std::size_t room = MAX_IMAGE_FILE_BYTES + 1 - bytes.size();
        in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(std::min(piece.size(), room)));
        // The last, short read puts the stream in a failed state but gcount still tells what
        // arrived, so the bytes are appended before the loop tests `in`.
        bytes.insert(bytes.end(), piece.begin(), piece.begin() + in.gcount());
        if (bytes.size() > MAX_IMAGE_FILE_BYTES) throw too_large();
    }
    // Reaching the end sets only the eof and fail bits; the bad bit means the read itself broke.
    if (in.bad()) throw DecodeError("cannot read image file " + path.string());
    return bytes;
}

// An empty LargeEnough makes the JPEG decoder keep the full size.
Image decode_image_file(const std::filesystem::path& path) { return decode_image_file_reduced(path, {}); }

Image decode_image_file_reduced(const std::filesystem::path& path, const LargeEnough& large_enough) {
    const std::vector<std::uint8_t> bytes = read_image_file(path);
    // Reading stays outside the try because its errors already carry the path.
    try {
        return decode_image_reduced(bytes, large_enough);
    } catch (const DecodeError& e) {
        throw DecodeError(path.string() + ": " + e.what());
    }
}

}  // namespace veyra::render
