// An update killed with SIGKILL in the middle of a large download leaves no unverified byte under
// a final name, and the next run completes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/test_ca.hpp"
#include "support/update_site.hpp"

namespace veyra::update {
namespace {

using testing::Reply;

// Runs the probe on the site; returns its pid.
pid_t start_probe(testing::UpdateSite& site) {
    const std::string root = site.root().string();
    const std::string base = site.server.base_url();
    const std::string key = site.key.public_key_hex();
    const std::string ca = testing::test_ca().ca_certificate.string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execl(VEYRA2_UPDATE_PROBE, VEYRA2_UPDATE_PROBE, root.c_str(), base.c_str(), key.c_str(), ca.c_str(), nullptr);
        _exit(127);
    }
    return pid;
}

int wait_exit_code(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(UpdateCrash, AKillDuringALargeDownloadLeavesNoUnverifiedFileAndTheNextRunCompletes) {
    testing::UpdateSite site;
    std::string big(256U << 20U, '\0');
    for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i >> 12U);
    site.publish("data/big.bin", big);
    site.publish("data/small.bin", "small file");
    site.write_local("data/big.bin", "the old version, which must survive the kill");

    // The first transfer of the big file stops a while after 96 MiB, long enough to be killed there.
    std::atomic<bool> paused{false};
    site.file_fault([&paused, &big](const testing::Request& request) -> std::optional<Reply> {
        if (request.path() != "/cliente/data/big.bin" || paused.exchange(true)) return std::nullopt;
        Reply reply = Reply::with(200, big);
        reply.pause = testing::BodyPause{96U << 20U, std::chrono::milliseconds(60'000)};
        return reply;
    });

    const pid_t first = start_probe(site);
    ASSERT_GT(first, 0);
    const auto part = site.root() / "data" / "big.bin.part";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::error_code ignored;
    while (std::filesystem::file_size(part, ignored) < (64U << 20U) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(std::filesystem::file_size(part, ignored), 64U << 20U) << "the download never got going";
    kill(first, SIGKILL);
    EXPECT_EQ(wait_exit_code(first), -SIGKILL);

    EXPECT_EQ(testing::read_file(site.root() / "data" / "big.bin"), "the old version, which must survive the kill");
    const auto small = site.root() / "data" / "small.bin";
    if (std::filesystem::exists(small)) {
        EXPECT_EQ(testing::read_file(small), "small file");
    }

    EXPECT_EQ(wait_exit_code(start_probe(site)), 0);
    EXPECT_EQ(testing::sha256_hex_of(testing::read_file(site.root() / "data" / "big.bin")), testing::sha256_hex_of(big));
    EXPECT_EQ(testing::read_file(small), "small file");
}

}  // namespace
}  // namespace veyra::update
