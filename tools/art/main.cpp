// veyra2-art <assets-folder>
//
// Paints the launcher's own art with its own drawing code and writes background.jpg and
// shield.png into the folder. The pictures come from fixed seeds: running it again gives the same
// files.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "art_files.hpp"
#include "background.hpp"
#include "shield.hpp"

namespace {

constexpr int BACKGROUND_W = 2560;
constexpr int BACKGROUND_H = 1440;
constexpr int JPEG_QUALITY = 88;
constexpr int SHIELD_SIZE = 256;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: veyra2-art <assets-folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    try {
        if (!std::filesystem::is_directory(folder)) {
            std::fprintf(stderr, "veyra2-art: %s is not a folder\n", folder.c_str());
            return 2;
        }
        veyra::art::write_png(veyra::art::paint_shield(SHIELD_SIZE), folder / "shield.png");
        veyra::art::write_jpeg(veyra::art::paint_background(BACKGROUND_W, BACKGROUND_H), folder / "background.jpg",
                               JPEG_QUALITY);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veyra2-art: %s\n", e.what());
        return 1;
    }
    return 0;
}
