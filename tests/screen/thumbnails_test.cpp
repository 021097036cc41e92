#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "render/image_ops.hpp"
#include "render/resample.hpp"
#include "screen/community_thumbs.hpp"
#include "support/launcher_fixture.hpp"
#include "support/pixels.hpp"

namespace veyra {
namespace {

using testing::encode_png;
using testing::pixel_at;

using render::Image;
using render::Rgba;

bool near(Rgba a, Rgba b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

std::string solid_png(int w, int h, Rgba c) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(w) * h * 4);
    for (int i = 0; i < w * h; ++i)
        rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
    return encode_png(w, h, rgba);
}

std::uint32_t crc32(const char* data, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= static_cast<unsigned char>(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A well-formed PNG whose header claims w x h, with the header's CRC made right again.
std::string png_claiming(std::uint32_t w, std::uint32_t h) {
    std::string png = solid_png(1, 1, {1, 2, 3, 255});
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    put(16, w);
    put(20, h);
    put(29, crc32(png.data() + 12, 17));
    return png;
}

// 1280 x 720, blue, with a green band over source columns [200, 330) and a white one over the
// middle columns [600, 680).
Image banded_1280x720() {
    Image img = Image::filled(1280, 720, {0, 0, 255});
    render::fill_rect(img, 200, 0, 130, 720, {0, 255, 0});
    render::fill_rect(img, 600, 0, 80, 720, {255, 255, 255});
    return img;
}

TEST(ThumbnailCut, A1280x720PictureIsScaledTo565x318AndTheMiddle450Taken) {
    const Image source = banded_1280x720();
    const Image cut = screen::cut_to_card(source, 450, 318);
    ASSERT_EQ(cut.width(), 450);
    ASSERT_EQ(cut.height(), 318);

    // The same pixels as scaling to 565 x 318 and taking the columns from (565 - 450) // 2 = 57.
    const Image scaled = render::resize(source, 565, 318, render::Filter::lanczos);
    int differing = 0;
    for (int y = 20; y < 298; ++y) {
        for (int x = 0; x < 450; ++x)
            differing += !near(pixel_at(cut, x, y), pixel_at(scaled, x + 57, y), 0);
    }
    EXPECT_EQ(differing, 0);

    // Source column c lands on (c * 318 / 720) - 57: green around 219, blue around 174 and 345,
    // white around the middle, 640.
    EXPECT_TRUE(near(pixel_at(cut, 40, 150), {0, 255, 0, 255}, 2));
    EXPECT_TRUE(near(pixel_at(cut, 20, 150), {0, 0, 255, 255}, 2));
    EXPECT_TRUE(near(pixel_at(cut, 95, 150), {0, 0, 255, 255}, 2));
    EXPECT_TRUE(near(pixel_at(cut, 225, 150), {255, 255, 255, 255}, 2));

    // Corners of radius 18 are cut away; the edges between them stay.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {2, 2}, {449, 0}, {0, 317}, {447, 315}}) {
        EXPECT_EQ(cut.pixel(x, y) >> 24, 0u) << x << "," << y;
    }
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{18, 18}, {225, 0}, {0, 159}, {449, 159}, {225, 317}}) {
        EXPECT_EQ(cut.pixel(x, y) >> 24, 255u) << x << "," << y;
    }
}

TEST(ThumbnailCut, WhatAThumbnailKeepsCutsLikeTheWholePicture) {
    const Image source = banded_1280x720();
    const Image kept = screen::keep_for_cards(source);
    EXPECT_EQ(kept.width(), 565);
    EXPECT_EQ(kept.height(), 318);
    for (const auto& [pw, ph] : std::vector<std::pair<int, int>>{{450, 318}, {452, 318}}) {
        const Image a = screen::cut_to_card(source, pw, ph);
        const Image b = screen::cut_to_card(kept, pw, ph);
        ASSERT_EQ(a.width(), b.width());
        int differing = 0;
        for (int y = 0; y < ph; ++y)
            differing += std::memcmp(a.row32(y), b.row32(y), std::size_t(pw) * 4) != 0;
        EXPECT_EQ(differing, 0) << pw;
    }
}

TEST(ThumbnailCut, LargeAndOddlyShapedPicturesAreBounded) {
    struct Case {
        int w, h;
        int kept_w, kept_h;
    };
    const Case cases[] = {
        {8000, 6000, 452, 339},  // reduced until it just covers the largest card
        {300, 200, 300, 200},    // smaller than a card: kept as it is
        {100, 9000, 100, 1272},  // a strip: only the middle four card heights are kept
        {9000, 60, 1808, 60},
    };
    for (const Case& c : cases) {
        const Image kept = screen::keep_for_cards(Image::filled(c.w, c.h, {10, 20, 30}));
        EXPECT_EQ(kept.width(), c.kept_w) << c.w << "x" << c.h;
        EXPECT_EQ(kept.height(), c.kept_h) << c.w << "x" << c.h;
        // Every card size can still be cut from it, to the exact size, in the picture's colour.
        const Image cut = screen::cut_to_card(kept, 450, 318);
        ASSERT_EQ(cut.width(), 450);
        ASSERT_EQ(cut.height(), 318);
        EXPECT_TRUE(near(pixel_at(cut, 225, 159), {10, 20, 30, 255}, 1)) << c.w << "x" << c.h;
    }
    // Far from the card's shape, without being kept first.
    const Image strip = screen::cut_to_card(Image::filled(20000, 3, {200, 0, 0}), 450, 318);
    EXPECT_EQ(strip.width(), 450);
    EXPECT_EQ(strip.height(), 318);
    EXPECT_TRUE(near(pixel_at(strip, 225, 159), {200, 0, 0, 255}, 1));
}

// Transparency is dropped before the reduction, each pixel keeping the colour its file stores: a
// fully transparent pixel is not black, and no filter mixes a transparent pixel's darkness into
// the picture.
TEST(ThumbnailFetch, DropsTransparencyKeepingTheStoredColourBeforeReducing) {
    constexpr int W = 1280;
    constexpr int H = 720;
    // Left half fully transparent but stored red, right half half-transparent blue.
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(W) * H * 4);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (x < W / 2) {
                rgba.insert(rgba.end(), {220, 30, 40, 0});
            } else {
                rgba.insert(rgba.end(), {20, 40, 200, 128});
            }
        }
    }
    const std::string png = encode_png(W, H, rgba);
    const auto queue = std::make_shared<MessageQueue>();
    screen::fetch_thumbnail(
        queue, [&](const std::string&) { return png; }, "https://x/t.png");
    const auto message = queue->try_take();
    ASSERT_TRUE(message.has_value());
    const auto* result = std::get_if<ThumbResult>(&*message);
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result->image, nullptr);
    const Image& kept = *result->image;
    ASSERT_EQ(kept.width(), 565);
    // Both sides, near the seam too (beyond the filter's reach of it).
    const int seam = kept.width() / 2;
    for (const int x : {10, seam - 5, seam + 5, kept.width() - 10}) {
        const Rgba expected = x < seam ? Rgba{220, 30, 40, 255} : Rgba{20, 40, 200, 255};
        EXPECT_TRUE(near(pixel_at(kept, x, 100), expected, 3)) << "column " << x;
    }
}

TEST(ThumbnailFetch, PostsTheOpaquePictureOrNothingForEveryFailure) {
    const std::string translucent = solid_png(1280, 720, {30, 60, 90, 100});
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> fetch;
        bool image;
    };
    const Case cases[] = {
        {"a picture", [&](const std::string&) { return translucent; }, true},
        {"unreachable", [](const std::string&) -> std::string { throw std::runtime_error("refused"); }, false},
        {"not a picture", [](const std::string&) { return std::string("<html>nope</html>"); }, false},
        {"a truncated picture", [&](const std::string&) { return translucent.substr(0, translucent.size() / 2); },
         false},
        {"a header claiming 20000 x 20000", [](const std::string&) { return png_claiming(20000, 20000); }, false},
        {"nothing to fetch with", nullptr, false},
    };
    for (const Case& c : cases) {
        const auto queue = std::make_shared<MessageQueue>();
        screen::fetch_thumbnail(queue, c.fetch, "https://x/t.png");
        auto message = queue->try_take();
        ASSERT_TRUE(message.has_value()) << c.name;
        EXPECT_FALSE(queue->try_take().has_value()) << c.name;
        ASSERT_TRUE(std::holds_alternative<ThumbResult>(*message)) << c.name;
        const auto* result = std::get_if<ThumbResult>(&*message);
        ASSERT_NE(result, nullptr) << c.name;
        EXPECT_EQ(result->address, "https://x/t.png") << c.name;
        EXPECT_EQ(result->image != nullptr, c.image) << c.name;
        if (result->image) {
            EXPECT_EQ(result->image->width(), 565);
            EXPECT_EQ(result->image->height(), 318);
            EXPECT_TRUE(near(pixel_at(*result->image, 300, 100), {30, 60, 90, 255}, 2));
        }
    }
}

// A Launcher whose thumbnails come from a scripted fetch that counts its calls per address and
// can hold them until the test lets them go.
class ThumbnailLauncherTest : public testing::LauncherTest {
protected:
    struct Script {
        std::mutex mutex;
        std::map<std::string, int> calls;
        std::map<std::string, std::string> replies;  // an address missing here fails
        std::promise<void> gate;
        std::shared_future<void> open = gate.get_future().share();
    };

    void SetUp() override {
        LauncherServices services;
        services.fetch_thumbnail = [script = script_](const std::string& url) {
            {
                const std::lock_guard lock(script->mutex);
                ++script->calls[url];
            }
            script->open.wait();
            const std::lock_guard lock(script->mutex);
            const auto reply = script->replies.find(url);
            if (reply == script->replies.end()) throw std::runtime_error("404");
            return reply->second;
        };
        launcher = std::make_unique<Launcher>(window, std::move(services));
        launcher->_fundo = nullptr;
        launcher->_hero_arte = nullptr;
    }

    void TearDown() override { release(); }

    void reply(const std::string& url, std::string bytes) {
        const std::lock_guard lock(script_->mutex);
        script_->replies[url] = std::move(bytes);
    }
    void release() {
        if (!released_) script_->gate.set_value();
        released_ = true;
    }
    int calls(const std::string& url) {
        const std::lock_guard lock(script_->mutex);
        return script_->calls[url];
    }
    // Drains until the address's result is stored; the deadline only keeps a broken fetch from
    // hanging the run.
    bool drain_until_stored(const std::string& url) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!launcher->_thumbs.contains(url)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            window.advance(80);
        }
        return true;
    }
    Rgba frame_at(int x, int y) const { return render::unpremultiply(window.last_frame()->at(x, y)); }

    std::shared_ptr<Script> script_ = std::make_shared<Script>();
    bool released_ = false;
};

TEST_F(ThumbnailLauncherTest, TwoCardsWithOneAddressFetchItOnceAndBothShowIt) {
    const std::string url = "https://cdn.example/live.png";
    const Rgba colour{200, 40, 90, 255};
    reply(url, solid_png(1280, 720, colour));
    const json::Value item = json::Object{{"display", "A"}, {"thumb", url}};
    launcher->st.streams = json::Array{item, item};
    launcher->st.youtube = json::Array{};

    // Several frames while the fetch is under way: still one thread, one address in flight.
    for (int i = 0; i < 3; ++i)
        launcher->render();
    EXPECT_EQ(launcher->_thumb_inflight, std::set<std::string>{url});
    // Upper middle of each card, above the scrim: the stream card's gradient for now.
    const int cards[] = {30 + 112, 267 + 112};
    for (const int x : cards)
        EXPECT_FALSE(near(frame_at(x, 407 + 20), colour, 10)) << x;

    release();
    ASSERT_TRUE(drain_until_stored(url));
    EXPECT_TRUE(launcher->_thumb_inflight.empty());
    ASSERT_NE(launcher->_thumbs.at(url), nullptr);
    // The drain drew the frame that shows it, on both cards.
    for (const int x : cards)
        EXPECT_TRUE(near(frame_at(x, 407 + 20), colour, 3)) << x;
    launcher->render();
    EXPECT_EQ(calls(url), 1);
}

TEST_F(ThumbnailLauncherTest, AFailedThumbnailIsNeverFetchedAgain) {
    reply("https://cdn.example/html", "<html></html>");
    reply("https://cdn.example/huge.png", png_claiming(30000, 30000));
    const std::string urls[] = {"https://cdn.example/missing.png", "https://cdn.example/html",
                                "https://cdn.example/huge.png"};
    json::Array videos;
    for (const std::string& url : urls)
        videos.push_back(json::Object{{"thumb", url}});
    launcher->st.streams = json::Array{};
    launcher->st.youtube = videos;
    release();
    launcher->render();
    for (const std::string& url : urls) {
        ASSERT_TRUE(drain_until_stored(url)) << url;
        EXPECT_EQ(launcher->_thumbs.at(url), nullptr) << url;
    }
    for (int i = 0; i < 3; ++i)
        launcher->render();
    EXPECT_TRUE(launcher->_thumb_inflight.empty());
    for (const std::string& url : urls)
        EXPECT_EQ(calls(url), 1) << url;
}

}  // namespace
}  // namespace veyra
