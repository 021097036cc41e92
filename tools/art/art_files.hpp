// Writing the painted pictures: JPEG through TurboJPEG, PNG through cairo. Each file is written
// under a temporary name beside its final one and then moved into place, so an interrupted run
// never leaves a half-written asset.
//
// Threads: the art tool's one thread.
#pragma once

#include <filesystem>

#include "render/image.hpp"

namespace veyra::art {

// An opaque image as a baseline JPEG of the given quality. Throws std::runtime_error on failure.
void write_jpeg(const render::Image& image, const std::filesystem::path& path, int quality);

// An image with transparency as an RGBA PNG. Throws std::runtime_error on failure.
void write_png(const render::Image& image, const std::filesystem::path& path);

}  // namespace veyra::art
