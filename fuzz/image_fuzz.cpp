// Image bytes through the thumbnail path: decoded opaque under the decoder's limits, then reduced
// and cut to a card as the community zone does.
//
// Threads: libFuzzer's one thread.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "render/decode.hpp"
#include "screen/community_thumbs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace render = veyra::render;
    render::Image decoded;
    try {
        decoded = render::decode_image(std::span<const std::uint8_t>(data, size), render::Transparency::drop);
    } catch (const render::DecodeError&) {
        return 0;
    }
    if (decoded.width() <= 0 || decoded.height() <= 0 || decoded.width() > render::MAX_IMAGE_SIDE ||
        decoded.height() > render::MAX_IMAGE_SIDE ||
        std::int64_t{decoded.width()} * decoded.height() > render::MAX_IMAGE_PIXELS) {
        std::abort();
    }
    for (int y = 0; y < decoded.height(); ++y) {
        for (int x = 0; x < decoded.width(); ++x) {
            if ((decoded.row32(y)[x] >> 24) != 0xFF) std::abort();
        }
    }
    const render::Image kept = veyra::screen::keep_for_cards(decoded);
    const render::Image card = veyra::screen::cut_to_card(kept, 180, 102);
    if (card.width() != 180 || card.height() != 102) std::abort();
    return 0;
}
