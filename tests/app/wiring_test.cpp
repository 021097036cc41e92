// What the production wiring must give two parts alike.
#include "app/wiring.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "support/environment_scope.hpp"
#include "support/temp_dir.hpp"

namespace veyra::app {
namespace {

// One kept serie for both readers of the envelope: a file of its own for either would let a
// replayed envelope bring back through one what the other already refuses.
TEST(Wiring, TheClientUpdateAndTheSelfUpdateKeepOneSerieInTheGameFolder) {
    const testing::TempDir game;
    testing::EnvironmentScope environment;
    environment.set("MERIDAX_CLIENT_ROOT", platform::path_to_utf8(game.path()));
    const std::filesystem::path kept = game.path() / ".veyra2_serie.json";

    EXPECT_EQ(update_settings(client_root()).envelope.serie_file, kept);
    EXPECT_EQ(self_update_settings().envelope.serie_file, kept);
    EXPECT_EQ(trust::EnvelopeSource::standard().serie_file, kept);
}

}  // namespace
}  // namespace veyra::app
