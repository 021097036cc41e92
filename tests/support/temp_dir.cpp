/*
 * Makes a uniquely named folder, fills it with files on request and deletes the whole tree on
 * destruction. The constructor either owns a folder it created itself or throws, so path_ always
 * names a folder that is this object's to delete.
 */
#include "support/temp_dir.hpp"

#include <atomic>
#include <cstdlib>
#include <random>
#include <fstream>
#include <sstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace veyra::testing {

TempDir::TempDir() {
    // A fresh name made here rather than by mkdtemp, which Windows lacks: create_directory reports
    // whether this call made the folder, so two tests can never share one.
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << "veyra2-test-" << std::hex << entropy() << '-' << counter.fetch_add(1);
        std::error_code ec;
        // False both for a name already taken and for an error reported in `ec`; either way the
        // next attempt tries a new name.
        if (std::filesystem::create_directory(base / name.str(), ec)) {
            path_ = base / name.str();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& content) const {
    std::filesystem::path target = path_ / relative;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << content;
    return target;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    if (in) content << in.rdbuf();
    return content.str();
}

}  // namespace veyra::testing
