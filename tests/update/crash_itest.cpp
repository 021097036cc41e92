// An update killed with SIGKILL in the middle of a large download leaves no unverified byte under
// a final name, and the next run completes, continuing what the killed one had received.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/test_ca.hpp"
#include "support/update_site.hpp"

namespace veyra::update {
namespace {

using testing::Reply;

// Runs the probe on the site; returns its pid.
pid_t start_probe(testing::UpdateSite& site) {
    // The strings are built before the fork, so the child only has to open, redirect and exec. It
    // allocates nothing, which matters if another thread held the heap lock when the process was
    // copied.
    const std::string root = site.root().string();
    const std::string base = site.server.base_url();
    const std::string key = site.key.public_key_hex();
    const std::string ca = testing::test_ca().ca_certificate.string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execl(VEYRA2_UPDATE_PROBE, VEYRA2_UPDATE_PROBE, root.c_str(), base.c_str(), key.c_str(), ca.c_str(), nullptr);
        // Reached only when execl fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process, and 127 reaches the caller as a nonzero exit code.
        _exit(127);
    }
    return pid;
}

// The size of `file`, 0 while it does not exist.
std::uintmax_t size_or_zero(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // On an error file_size returns the largest uintmax_t, which would satisfy any wait for a
    // size, so it must become 0.
    return error ? 0 : size;
}

// Waits at most two minutes for `file` to hold at least `bytes`.
void wait_until_it_holds(const std::filesystem::path& file, std::uintmax_t bytes) {
    // Running out of time is not reported here: callers check the size again afterwards.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (size_or_zero(file) < bytes && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int wait_exit_code(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit code stays as it is and a signal becomes negative, so a SIGKILL gives -9 and cannot
    // be confused with an exit code of 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(UpdateCrash, AKillDuringALargeDownloadLeavesNoUnverifiedFileAndTheNextRunCompletes) {
    testing::UpdateSite site;
    std::string big(256U << 20U, '\0');
    // One byte in each 4096 holds the low eight bits of the block's number: offset 4096 gets 1,
    // and offset 1 MiB gets 256, which wraps to 0.
    for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i >> 12U);
    site.publish("data/big.bin", big);
    site.publish("data/small.bin", "small file");
    site.write_local("data/big.bin", "the old version, which must survive the kill");

    // The first transfer of the big file stops a while after 96 MiB, long enough to be killed there.
    std::atomic<bool> paused{false};
    site.file_fault([&paused, &big](const testing::Request& request) -> std::optional<Reply> {
        // The path is tested first, so a request for another file does not use up the single
        // pause. exchange returns the old value: false for the first transfer of the big file,
        // true for later ones, including the next run's.
        if (request.path() != "/cliente/data/big.bin" || paused.exchange(true)) return std::nullopt;
        Reply reply = Reply::with(200, big);
        reply.pause = testing::BodyPause{96U << 20U, std::chrono::milliseconds(60'000)};
        return reply;
    });

    const pid_t first = start_probe(site);
    // A failed fork returns -1, and kill(-1, SIGKILL) would signal every process this user may
    // signal, so the test must stop here.
    ASSERT_GT(first, 0);
    const auto part = site.root() / "data" / "big.bin.part";
    // Waiting for 64 MiB, below the 96 MiB where the body pauses, leaves room for bytes sent but
    // not yet written to the part.
    wait_until_it_holds(part, 64U << 20U);
    ASSERT_GE(size_or_zero(part), 64U << 20U) << "the download never got going";
    kill(first, SIGKILL);
    EXPECT_EQ(wait_exit_code(first), -SIGKILL);

    EXPECT_EQ(testing::read_file(site.root() / "data" / "big.bin"), "the old version, which must survive the kill");
    const auto small = site.root() / "data" / "small.bin";
    // The kill may land before or after the small file is finished, so its absence is accepted,
    // but if present it must be whole.
    if (std::filesystem::exists(small)) {
        EXPECT_EQ(testing::read_file(small), "small file");
    }

    EXPECT_EQ(wait_exit_code(start_probe(site)), 0);
    EXPECT_EQ(testing::sha256_hex_of(testing::read_file(site.root() / "data" / "big.bin")), testing::sha256_hex_of(big));
    EXPECT_EQ(testing::read_file(small), "small file");
}

// The body bytes the server sent for the requests from `first` on.
std::size_t body_bytes_sent_since(const testing::UpdateSite& site, std::size_t first) {
    std::size_t total = 0;
    const std::vector<testing::Request> requests = site.server.requests();
    // The request list only grows, so an index taken before a run separates its requests from
    // earlier ones.
    for (std::size_t i = first; i < requests.size(); ++i)
        total += requests[i].body_bytes_sent;
    return total;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(UpdateCrash, AKillAt200MiBOfA256MiBFileCostsTheNextRunOnlyTheRest) {
    constexpr std::size_t MIB = 1U << 20U;
    testing::UpdateSite site;
    std::string big(256 * MIB, '\0');
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < big.size(); i += 64) {
        // The unsigned product wraps modulo 2^32. The top byte is used because the low bits of
        // such a generator repeat after few steps; this way the data does not repeat each MiB, and
        // a resume at a wrong offset would change the digest.
        state = state * 1'103'515'245U + 12'345U;
        big[i] = static_cast<char>(state >> 24U);
    }
    site.publish("data/big.bin", big);
    site.write_local("data/big.bin", "the old version");

    // The first transfer stops at 200 MiB, where the process is killed.
    std::atomic<bool> paused{false};
    site.file_fault([&paused, &big](const testing::Request& request) -> std::optional<Reply> {
        if (paused.exchange(true)) return std::nullopt;
        Reply reply = testing::ranged_reply(request, big);
        reply.pause = testing::BodyPause{200 * MIB, std::chrono::milliseconds(60'000)};
        return reply;
    });
    const auto first_start = std::chrono::steady_clock::now();
    const pid_t first = start_probe(site);
    ASSERT_GT(first, 0);
    const auto part = site.root() / "data" / "big.bin.part";
    wait_until_it_holds(part, 200 * MIB);
    const double first_seconds = seconds_since(first_start);
    kill(first, SIGKILL);
    EXPECT_EQ(wait_exit_code(first), -SIGKILL);
    // The exact size matters: the limit on the resumed run below assumes that 200 MiB were kept.
    ASSERT_EQ(size_or_zero(part), 200 * MIB) << "the kill did not land at 200 MiB";
    EXPECT_EQ(testing::read_file(site.root() / "data" / "big.bin"), "the old version");

    const std::size_t killed_sent = body_bytes_sent_since(site, 0);
    // Taken once the killed process has been reaped, so the requests from this index on belong to
    // the next run.
    const std::size_t before_resume = site.server.requests().size();
    const auto resume_start = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_exit_code(start_probe(site)), 0);
    const double resume_seconds = seconds_since(resume_start);
    const std::size_t resume_sent = body_bytes_sent_since(site, before_resume);
    // 256 - 200 leaves 56 MiB to fetch; the extra MiB is for the run's other replies, since every
    // request is counted.
    EXPECT_LE(resume_sent, 57 * MIB);
    EXPECT_TRUE(testing::sha256_hex_of(testing::read_file(site.root() / "data" / "big.bin")) ==
                testing::sha256_hex_of(big));
    // A part left behind would also let the last run resume instead of starting from nothing.
    EXPECT_FALSE(std::filesystem::exists(part));

    // The same run without the kept part, for the time the resume saved.
    std::filesystem::remove(site.root() / "data" / "big.bin");
    const std::size_t before_whole = site.server.requests().size();
    const auto whole_start = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_exit_code(start_probe(site)), 0);
    const double whole_seconds = seconds_since(whole_start);
    const std::size_t whole_sent = body_bytes_sent_since(site, before_whole);
    EXPECT_GE(whole_sent, 256 * MIB);
    // The durations are printed but not asserted, as they depend on the machine.
    std::printf(
        "killed at 200 MiB of 256 MiB after %.2f s (the server had sent %zu bytes); the next run got %zu "
        "bytes (%.2f MiB) in %.2f s; the same run from nothing got %zu bytes in %.2f s\n",
        first_seconds, killed_sent, resume_sent, static_cast<double>(resume_sent) / MIB, resume_seconds, whole_sent,
        whole_seconds);
}

}  // namespace
}  // namespace veyra::update
