#include "render/decode.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/encode.h>
#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace veyra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Straight-alpha pixels in memory order B, G, R, A (the little-endian 0xAARRGGBB word).
struct Bgra {
    int width;
    int height;
    Bytes bytes;
};

// Four colour blocks, so that a swapped channel order or a mirrored image shows.
Bgra blocks(int w, int h, std::uint8_t alpha = 255) {
    Bgra img{w, h, Bytes(static_cast<std::size_t>(w * h * 4))};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p =
                &img.bytes[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) *
                           4];
            const bool right = x >= w / 2;
            const bool bottom = y >= h / 2;
            p[0] = right ? 220 : 30;            // blue
            p[1] = bottom ? 200 : 40;           // green
            p[2] = right == bottom ? 240 : 20;  // red
            p[3] = alpha;
        }
    }
    return img;
}

std::uint32_t crc32_of(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put_be32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

Bytes encode_png(const Bgra& img, png_uint_32 format = PNG_FORMAT_BGRA) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(img.width);
    image.height = static_cast<png_uint_32>(img.height);
    image.format = format;
    png_alloc_size_t size = 0;
    EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, img.bytes.data(), 0, nullptr), 0);
    Bytes out(size);
    EXPECT_NE(png_image_write_to_memory(&image, out.data(), &size, 0, img.bytes.data(), 0, nullptr), 0);
    out.resize(size);
    return out;
}

Bytes encode_jpeg(const Bgra& img) {
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(handle, img.bytes.data(), img.width, img.width * 4, img.height, TJPF_BGRA, &jpeg, &size,
                          TJSAMP_444, 95, 0),
              0);
    Bytes out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(handle);
    return out;
}

Bytes encode_webp_lossless(const Bgra& img) {
    std::uint8_t* webp = nullptr;
    const std::size_t size = WebPEncodeLosslessBGRA(img.bytes.data(), img.width, img.height, img.width * 4, &webp);
    EXPECT_GT(size, 0u);
    Bytes out(webp, webp + size);
    WebPFree(webp);
    return out;
}

// A PNG whose IHDR claims `w` x `h` pixels, with a valid CRC, so that only the size is wrong.
Bytes png_claiming(std::uint32_t w, std::uint32_t h) {
    Bytes png = encode_png(blocks(1, 1));
    put_be32(png.data() + 16, w);
    put_be32(png.data() + 20, h);
    put_be32(png.data() + 29, crc32_of(png.data() + 12, 17));  // chunk type and data
    return png;
}

// A JPEG whose frame header claims `w` x `h` pixels.
Bytes jpeg_claiming(std::uint16_t w, std::uint16_t h) {
    Bytes jpeg = encode_jpeg(blocks(8, 8));
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // baseline start of frame
            jpeg[i + 5] = static_cast<std::uint8_t>(h >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(h);
            jpeg[i + 7] = static_cast<std::uint8_t>(w >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(w);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header in the encoded JPEG";
    return jpeg;
}

// A lossless WebP whose header claims 16384 x 16384 pixels, the largest the format can say.
Bytes webp_claiming_largest() {
    Bytes webp = encode_webp_lossless(blocks(4, 4, 128));
    EXPECT_EQ(std::string(webp.begin() + 12, webp.begin() + 16), "VP8L");
    std::uint32_t bits = 0;
    std::memcpy(&bits, webp.data() + 21, 4);  // after the one-byte signature: 14 bits each of width - 1, height - 1
    bits = (bits & 0xF0000000u) | 16383u | (16383u << 14);
    std::memcpy(webp.data() + 21, &bits, 4);
    return webp;
}

std::uint32_t at(const render::Image& img, int x, int y) {
    return img.pixel(x, y);
}

TEST(Decode, RoundTripsEachFormatIntoPremultipliedArgb) {
    // Blocks of whole 8 x 8 JPEG cells, so that JPEG's loss stays small.
    const Bgra opaque = blocks(16, 16);
    const Bgra translucent = blocks(16, 16, 128);
    const struct {
        const char* name;
        Bytes bytes;
        const Bgra* original;
        int tolerance;
    } cases[] = {
        {"png", encode_png(translucent), &translucent, 0},
        {"webp lossless", encode_webp_lossless(translucent), &translucent, 0},
        {"jpeg", encode_jpeg(opaque), &opaque, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const render::Image img = render::decode_image(c.bytes);
        ASSERT_EQ(img.format(), render::Image::Format::argb32);
        ASSERT_EQ(img.width(), c.original->width);
        ASSERT_EQ(img.height(), c.original->height);
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const std::uint8_t* p =
                    &c.original->bytes[(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width()) +
                                        static_cast<std::size_t>(x)) *
                                       4];
                const std::uint32_t want = render::premultiply({p[2], p[1], p[0], p[3]});
                const std::uint32_t got = at(img, x, y);
                for (int shift = 0; shift < 32; shift += 8) {
                    const int diff = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
                    ASSERT_LE(std::abs(diff), c.tolerance) << "pixel " << x << "," << y << " byte " << shift / 8;
                }
            }
        }
    }
}

// A JPEG is reduced while decoding to the smallest size the caller accepts, and keeps its picture
// (the four blocks stay where they were); other formats, and a JPEG no reduction of which is
// accepted, decode whole.
TEST(Decode, AReducedDecodeTakesTheSmallestAcceptedJpegSizeAndLeavesOtherFormatsWhole) {
    const Bgra picture = blocks(320, 240);
    const Bytes jpeg = encode_jpeg(picture);
    const struct {
        const char* name;
        int min_width;  // what the caller accepts: at least this wide
        int want_width, want_height;
    } cases[] = {
        {"an eighth is enough", 30, 40, 30},
        {"a half is the least above 150", 150, 160, 120},
        {"three quarters for 201", 201, 240, 180},
        {"nothing smaller will do", 320, 320, 240},
        {"not even the whole", 400, 320, 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const render::Image img =
            render::decode_image_reduced(jpeg, [&](int w, int /*h*/) { return w >= c.min_width; });
        ASSERT_EQ(img.width(), c.want_width);
        ASSERT_EQ(img.height(), c.want_height);
        const int w = img.width();
        const int h = img.height();
        for (const auto& [x, y, r, g, b] : {std::tuple{w / 4, h / 4, 240, 40, 30}, std::tuple{3 * w / 4, h / 4, 20, 40, 220},
                                            std::tuple{w / 4, 3 * h / 4, 20, 200, 30}, std::tuple{3 * w / 4, 3 * h / 4, 240, 200, 220}}) {
            const std::uint32_t got = at(img, x, y);
            EXPECT_NEAR(static_cast<int>((got >> 16) & 0xFF), r, 4) << x << "," << y;
            EXPECT_NEAR(static_cast<int>((got >> 8) & 0xFF), g, 4) << x << "," << y;
            EXPECT_NEAR(static_cast<int>(got & 0xFF), b, 4) << x << "," << y;
        }
    }
    const render::Image png = render::decode_image_reduced(encode_png(picture), [](int, int) { return true; });
    EXPECT_EQ(png.width(), 320);
    EXPECT_EQ(png.height(), 240);
}

// Dropped transparency leaves each pixel opaque in the colour its file stores, even where the
// pixel was invisible: premultiplying first would have lost that colour.
TEST(Decode, DroppingTransparencyKeepsTheStoredColour) {
    const Bgra invisible = blocks(16, 16, 0);
    // The WebP encoder may rewrite the colour of fully transparent pixels; nearly transparent
    // ones it keeps exactly.
    const Bgra faint = blocks(16, 16, 1);
    const struct {
        const char* name;
        Bytes bytes;
        const Bgra* original;
    } cases[] = {
        {"png", encode_png(invisible), &invisible},
        {"webp lossless", encode_webp_lossless(faint), &faint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const render::Image img = render::decode_image(c.bytes, render::Transparency::drop);
        ASSERT_EQ(img.width(), c.original->width);
        for (const auto& [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}}) {
            const std::uint8_t* p = &c.original->bytes[static_cast<std::size_t>(y * 16 + x) * 4];
            EXPECT_EQ(at(img, x, y), render::premultiply({p[2], p[1], p[0], 255})) << x << "," << y;
        }
    }
}

TEST(Decode, PremultipliesTranslucentPngPixels) {
    // Colour and grey-with-alpha files: 200 * 128 / 255 = 100.4, 100 * 128 / 255 = 50.2,
    // 50 * 128 / 255 = 25.1; a fully transparent pixel keeps no colour.
    const Bgra rgba{3, 1, {50, 100, 200, 128, 10, 20, 30, 0, 1, 2, 3, 255}};
    const render::Image colour = render::decode_image(encode_png(rgba));
    EXPECT_EQ(at(colour, 0, 0), 0x80643219u);
    EXPECT_EQ(at(colour, 1, 0), 0x00000000u);
    EXPECT_EQ(at(colour, 2, 0), 0xFF030201u);

    const Bgra grey_alpha{2, 1, {200, 128, 90, 255}};  // grey, alpha pairs
    const render::Image grey = render::decode_image(encode_png(grey_alpha, PNG_FORMAT_GA));
    EXPECT_EQ(at(grey, 0, 0), 0x80646464u);
    EXPECT_EQ(at(grey, 1, 0), 0xFF5A5A5Au);
}

// A PNG written by hand: 16 bits per sample, colour type `type` (2 RGB, 6 RGBA), one row of the
// given samples, no gamma chunk, the image data in one stored (uncompressed) deflate block.
Bytes png16(int type, const std::vector<std::uint16_t>& samples, int width) {
    Bytes row{0};  // filter: none
    for (const std::uint16_t v : samples) {
        row.push_back(static_cast<std::uint8_t>(v >> 8));
        row.push_back(static_cast<std::uint8_t>(v));
    }
    std::uint32_t a = 1, b = 0;  // Adler-32 of the row
    for (const std::uint8_t byte : row) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    const auto len = static_cast<std::uint16_t>(row.size());
    Bytes idat{0x78,
               0x01,
               0x01,
               static_cast<std::uint8_t>(len),
               static_cast<std::uint8_t>(len >> 8),
               static_cast<std::uint8_t>(~len),
               static_cast<std::uint8_t>(~len >> 8)};
    idat.insert(idat.end(), row.begin(), row.end());
    idat.resize(idat.size() + 4);
    put_be32(idat.data() + idat.size() - 4, (b << 16) | a);

    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto add_chunk = [&](const char* type_name, const Bytes& data) {
        const std::size_t at = png.size();
        png.resize(at + 8);
        put_be32(png.data() + at, static_cast<std::uint32_t>(data.size()));
        std::memcpy(png.data() + at + 4, type_name, 4);
        png.insert(png.end(), data.begin(), data.end());
        png.resize(png.size() + 4);
        put_be32(png.data() + png.size() - 4, crc32_of(png.data() + at + 4, data.size() + 4));
    };
    Bytes ihdr(13);
    put_be32(ihdr.data(), static_cast<std::uint32_t>(width));
    put_be32(ihdr.data() + 4, 1);
    ihdr[8] = 16;
    ihdr[9] = static_cast<std::uint8_t>(type);
    add_chunk("IHDR", ihdr);
    add_chunk("IDAT", idat);
    add_chunk("IEND", {});
    return png;
}

TEST(Decode, ReadsUntaggedSixteenBitPngAsSrgb) {
    // Without a gamma chunk the samples are the screen's values, as in 8-bit files: 100 * 257 is
    // 100, not the brighter value a linear-light reading would give.
    const render::Image rgb =
        render::decode_image(png16(2, {10 * 257, 10 * 257, 10 * 257, 100 * 257, 100 * 257, 100 * 257}, 2));
    EXPECT_EQ(at(rgb, 0, 0), 0xFF0A0A0Au);
    EXPECT_EQ(at(rgb, 1, 0), 0xFF646464u);
    const render::Image rgba = render::decode_image(png16(6, {200 * 257, 100 * 257, 50 * 257, 0x8080}, 1));
    EXPECT_EQ(at(rgba, 0, 0), 0x80643219u);
}

// Lets this process take at most `extra` bytes more than it holds now; false when no cap can be
// set or the cap does not bite.
bool cap_memory_growth(std::size_t extra) {
#ifdef _WIN32
    // A job's limit counts committed memory, which is what a pixel buffer takes.
    PROCESS_MEMORY_COUNTERS counters{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) == 0) return false;
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.ProcessMemoryLimit = counters.PagefileUsage + extra;
    if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) == 0 ||
        AssignProcessToJobObject(job, GetCurrentProcess()) == 0)
        return false;
    // A system that takes the limit without enforcing it would let the test pass for any decoder.
    void* beyond = VirtualAlloc(nullptr, 2 * extra, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (beyond == nullptr) return true;
    VirtualFree(beyond, 0, MEM_RELEASE);
    return false;
#else
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extra;
    const rlimit limit{cap, cap};
    return pages != 0 && setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}

// Decodes in a child process whose memory may grow by at most 256 MiB, then prints the refusal
// and exits 0. A decoder that took the claimed pixel memory before checking the header fails
// there with std::bad_alloc (exit 2) or dies.
[[noreturn]] void decode_under_memory_cap(const Bytes& bytes) {
    if (!cap_memory_growth(std::size_t{256} << 20)) {
        std::fprintf(stderr, "cannot cap memory\n");
        std::_Exit(3);
    }
    try {
        (void)render::decode_image(bytes);
        std::fprintf(stderr, "decoded\n");
        std::_Exit(1);
    } catch (const render::DecodeError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::_Exit(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "other failure: %s\n", e.what());
        std::_Exit(2);
    }
}

TEST(DecodeDeathTest, RefusesOversizedHeadersBeforeTakingPixelMemory) {
    const struct {
        const char* name;
        Bytes bytes;
        const char* limit;
    } cases[] = {
        {"png 1,000,001 x 1", png_claiming(1'000'001, 1), "exceeds MAX_IMAGE_SIDE"},
        {"png 20,000 x 20,000", png_claiming(20'000, 20'000), "exceeds MAX_IMAGE_SIDE"},
        {"png 10,000 x 10,000", png_claiming(10'000, 10'000), "exceeds MAX_IMAGE_PIXELS"},
        {"jpeg 20,000 x 20,000", jpeg_claiming(20'000, 20'000), "exceeds MAX_IMAGE_SIDE"},
        {"webp 16,384 x 16,384", webp_claiming_largest(), "exceeds MAX_IMAGE_PIXELS"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(decode_under_memory_cap(c.bytes), ::testing::ExitedWithCode(0), c.limit) << c.name;
    }
}

TEST(Decode, FailsCleanlyOnTruncatedOrCorruptImages) {
    const Bytes png = encode_png(blocks(40, 30));
    const Bytes jpeg = encode_jpeg(blocks(40, 30));
    const Bytes webp = encode_webp_lossless(blocks(40, 30));
    Bytes png_bad_crc = png;
    png_bad_crc[png_bad_crc.size() - 20] ^= 0x55u;  // inside the last IDAT chunk
    Bytes jpeg_bad_data = jpeg;
    for (std::size_t i = jpeg.size() / 2; i < jpeg.size() - 2; ++i)
        jpeg_bad_data[i] = 0xFF;  // markers where data belongs
    const auto cut = [](const Bytes& b, std::size_t n) {
        return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    };
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"unknown signature", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
        {"png signature only", cut(png, 8)},
        {"png header only", cut(png, 33)},
        {"png cut in half", cut(png, png.size() / 2)},
        {"png cut inside its last chunk", cut(png, png.size() - 14)},
        {"png with a corrupt chunk", png_bad_crc},
        {"jpeg cut after the header", cut(jpeg, 200)},
        {"jpeg cut in half", cut(jpeg, jpeg.size() / 2)},
        {"jpeg with corrupt data", jpeg_bad_data},
        {"webp cut in half", cut(webp, webp.size() / 2)},
        {"webp header only", cut(webp, 20)},
    };
    for (const auto& c : cases) {
        EXPECT_THROW((void)render::decode_image(c.bytes), render::DecodeError) << c.name;
    }
}

TEST(Decode, ReadsFilesUpToTheSizeLimit) {
    testing::TempDir dir;
    const Bytes png = encode_png(blocks(5, 4));
    const auto good = dir.write("good.png", std::string(png.begin(), png.end()));
    EXPECT_EQ(render::decode_image_file(good).width(), 5);

    // A sparse file one byte over the limit (it costs no disk), and a device that never ends.
    const auto big = dir.write("big.png", std::string(png.begin(), png.end()));
    std::filesystem::resize_file(big, render::MAX_IMAGE_FILE_BYTES + 1);
    for (const std::filesystem::path& path : {big, std::filesystem::path("/dev/zero")}) {
        try {
            (void)render::decode_image_file(path);
            ADD_FAILURE() << path << " was read whole";
        } catch (const render::DecodeError& e) {
            EXPECT_NE(std::string(e.what()).find("MAX_IMAGE_FILE_BYTES"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW((void)render::decode_image_file(dir.path() / "missing.png"), render::DecodeError);
    EXPECT_THROW((void)render::decode_image_file(dir.path()), render::DecodeError);
}

}  // namespace
}  // namespace veyra
