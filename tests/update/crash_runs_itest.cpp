// Crash runs: the update's process is killed with SIGKILL at random moments (from a fixed seed) of
// its work, hundreds of times. After each kill no final name holds bytes that fail their CRC, the
// verification cache and the self-update marker are absent, the old version or the new one, and the
// next run starts and ends normally.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/json_text.hpp"
#include "selfupdate/marker.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"
#include "support/update_site.hpp"
#include "update/verify_cache.hpp"

namespace veyra::update {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t SEED = 4242;

struct Outcome {
    int code = 0;                    // the exit code, or minus the signal
    std::vector<std::string> lines;  // what the probe printed
    std::vector<std::chrono::milliseconds> arrived;  // when each line was read, from the start
    bool timed_out = false;
};

class Probe {
public:
    explicit Probe(const std::vector<std::string>& args) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            std::vector<char*> argv{const_cast<char*>(VEYRA2_UPDATE_PROBE)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(VEYRA2_UPDATE_PROBE, argv.data());
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
        // The pipe keeps a writer while the process runs: reads must not wait for it.
        fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
    }
    ~Probe() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0 && out_ >= 0; }
    void kill_now() const { kill(pid_, SIGKILL); }

    // Collects lines until one at index `from` or later begins with `prefix`, and returns its index;
    // nullopt when the process ends or `limit` passes first.
    std::optional<std::size_t> wait_for_line(std::string_view prefix, std::size_t from = 0,
                                             std::chrono::milliseconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (std::size_t seen = from;; std::this_thread::sleep_for(1ms)) {
            drain();
            for (; seen < outcome_.lines.size(); ++seen) {
                if (outcome_.lines[seen].starts_with(prefix)) return seen;
            }
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                reaped_ = true;
                return std::nullopt;
            }
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        }
    }

    // Waits at most `limit` for the process to end (killing it then), and collects its output.
    Outcome finish(std::chrono::milliseconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!reaped_) {
            drain();
            if (waitpid(pid_, &status_, WNOHANG) == pid_) break;
            if (std::chrono::steady_clock::now() > deadline) {
                outcome_.timed_out = true;
                kill(pid_, SIGKILL);
                waitpid(pid_, &status_, 0);
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        reaped_ = true;
        drain();
        outcome_.code = WIFEXITED(status_) ? WEXITSTATUS(status_) : -WTERMSIG(status_);
        return outcome_;
    }

private:
    void drain() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) break;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - born_);
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
            outcome_.lines.push_back(pending_.substr(0, end));
            outcome_.arrived.push_back(now);
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::string pending_;
    Outcome outcome_;
    std::chrono::steady_clock::time_point born_ = std::chrono::steady_clock::now();
};

// How far a killed update got, from the last thing it printed.
std::string phase_of(const std::vector<std::string>& lines) {
    std::string phase = "starting";
    bool downloading = false;
    for (const std::string& line : lines) {
        if (line.starts_with("status Consultando")) phase = "asking for the manifest";
        if (line.starts_with("status Verificando arquivos") || line == "vfstat") phase = "hashing";
        if (line.starts_with("status Conferindo a assinatura")) {
            phase = "fetching the envelope";
            downloading = true;
        }
        if (downloading && (line == "progress" || line == "dlstat")) phase = "downloading or saving the cache";
        if (line.starts_with("ready")) phase = "finished";
    }
    return phase;
}

std::string random_bytes(std::mt19937& rng, std::size_t size) {
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(rng() & 0xFFU);
    return bytes;
}

// Where a killed run is aimed: a random moment of the whole work, of the hashing, or of the
// downloads (which end with saving the cache).
enum class Aim { anywhere, hashing, downloading };

// The spans of a complete run's stages, from its printed lines.
struct Spans {
    std::chrono::milliseconds work{300};
    std::chrono::milliseconds hashing{5};
    std::chrono::milliseconds downloading{100};
};

Spans spans_of(const Outcome& run) {
    Spans spans;
    std::optional<std::chrono::milliseconds> first, hashing, envelope, downloads;
    for (std::size_t i = 0; i < run.lines.size(); ++i) {
        const std::string& line = run.lines[i];
        if (!first) first = run.arrived[i];
        if (line.starts_with("status Verificando arquivos")) hashing = run.arrived[i];
        if (line.starts_with("status Conferindo")) envelope = run.arrived[i];
        if (envelope && !downloads && line == "progress") downloads = run.arrived[i];
    }
    if (!first || run.arrived.empty()) return spans;
    const auto end = run.arrived.back();
    spans.work = end - *first;
    if (hashing && envelope) spans.hashing = std::max(*envelope - *hashing, 1ms);
    if (downloads) spans.downloading = std::max(end - *downloads, 1ms);
    return spans;
}

TEST(UpdateCrashRuns, KillsAtRandomMomentsNeverLeaveAnUnverifiedFileOrAHalfWrittenCache) {
    constexpr int ROUNDS = 110;
    std::mt19937 rng(SEED);
    testing::UpdateSite site;
    std::vector<std::string> paths;
    std::map<std::string, std::string> current;
    std::map<std::string, std::set<std::string>> published;  // every version ever published
    const auto publish = [&](const std::string& rel, std::string bytes) {
        published[rel].insert(bytes);
        site.publish(rel, bytes);
        current[rel] = std::move(bytes);
    };
    const auto new_version = [&](const std::string& rel) {
        publish(rel, random_bytes(rng, rel.starts_with("big/") ? 1U << 20U : 1024 + rng() % (16U << 10U)));
    };
    std::vector<std::string> big;
    for (int i = 0; i < 160; ++i) paths.push_back("data/d" + std::to_string(i % 8) + "/f" + std::to_string(i) + ".bin");
    for (int i = 0; i < 4; ++i) big.push_back("big/b" + std::to_string(i) + ".pak");
    paths.insert(paths.end(), big.begin(), big.end());
    for (const std::string& rel : paths) new_version(rel);

    const std::vector<std::string> update_args{site.root().string(), site.server.base_url(), site.key.public_key_hex(),
                                               testing::test_ca().ca_certificate.string()};
    const auto run_to_the_end = [&](const char* when) {
        SCOPED_TRACE(when);
        Probe probe(update_args);
        EXPECT_TRUE(probe.started());
        const Outcome outcome = probe.finish();
        EXPECT_FALSE(outcome.timed_out);
        EXPECT_EQ(outcome.code, 0) << (outcome.lines.empty() ? "" : outcome.lines.back());
        for (const std::string& rel : paths) {
            EXPECT_TRUE(testing::read_file(site.root() / rel) == current[rel]) << rel << " is not the current version";
        }
        return spans_of(outcome);
    };
    Spans spans = run_to_the_end("the first run");

    std::map<std::string, int> kills_by_phase;
    for (int round = 0; round < ROUNDS && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Something to download: new versions of some files, now and then a large one. Something to
        // hash: the large files, whose times changed while their bytes did not.
        for (int k = 0; k < 30; ++k) new_version(paths[rng() % (paths.size() - big.size())]);
        if (round % 8 == 0) new_version(big[rng() % big.size()]);
        for (const std::string& rel : big) {
            std::error_code ignored;
            std::filesystem::last_write_time(site.root() / rel, std::filesystem::file_time_type::clock::now() -
                                                                    std::chrono::seconds(1 + rng() % 100'000), ignored);
        }

        const auto aim = static_cast<Aim>(rng() % 3);
        const auto within = [&rng](std::chrono::milliseconds span) {
            return std::chrono::microseconds(rng() % static_cast<std::uint32_t>(span.count() * 1000 + 1));
        };
        Probe victim(update_args);
        ASSERT_TRUE(victim.started());
        // The moment is drawn over the update's own work, not over the process's start.
        if (aim == Aim::anywhere && victim.wait_for_line("status")) {
            std::this_thread::sleep_for(within(spans.work));
        } else if (aim == Aim::hashing && victim.wait_for_line("status Verificando arquivos")) {
            std::this_thread::sleep_for(within(spans.hashing));
        } else if (aim == Aim::downloading) {
            const auto envelope = victim.wait_for_line("status Conferindo");
            if (envelope && victim.wait_for_line("progress", *envelope)) std::this_thread::sleep_for(within(spans.downloading));
        }
        victim.kill_now();
        const Outcome killed = victim.finish();
        ++kills_by_phase[killed.code == -SIGKILL ? phase_of(killed.lines) : "finished"];

        for (const auto& entry : std::filesystem::recursive_directory_iterator(site.root())) {
            if (!entry.is_regular_file()) continue;
            const std::string rel = entry.path().lexically_relative(site.root()).generic_string();
            if (rel.ends_with(".part") || rel.ends_with(".tmp")) continue;
            const std::string bytes = testing::read_file(entry.path());
            if (rel == CACHE_NAME) {
                EXPECT_NO_THROW({
                    const json::Value cache = json::parse(bytes);
                    EXPECT_TRUE(cache.is_object());
                }) << "a half-written cache";
                continue;
            }
            // Byte for byte one of the versions published for it: stricter than matching a CRC.
            ASSERT_TRUE(published.contains(rel)) << rel;
            EXPECT_TRUE(published[rel].contains(bytes)) << rel << " holds bytes that no version of it has";
        }
        spans = run_to_the_end("the run after the kill");
    }
    std::string figures;
    for (const auto& [phase, n] : kills_by_phase) figures += phase + " " + std::to_string(n) + ", ";
    std::printf("crash runs: %d kills (%s) each followed by a complete run; last run's work %lld ms\n", ROUNDS,
                figures.c_str(), static_cast<long long>(spans.work.count()));
}

// Both small state files: the cache is rewritten and the marker counted up, without end, and the
// process is killed at a random moment; what is left is one whole version of the file or none.
TEST(UpdateCrashRuns, KillsWhileSavingTheCacheOrWritingTheMarkerLeaveAWholeFile) {
    constexpr int KILLS_EACH = 50;
    constexpr long CACHE_ENTRIES = 5'000;
    std::mt19937 rng(SEED + 1);

    // The two caches the probe alternates between, built the same way.
    VerifyCache first;
    VerifyCache second;
    for (long i = 0; i < CACHE_ENTRIES; ++i) {
        const std::string rel = "data/file" + std::to_string(i) + ".bin";
        first[rel] = CacheEntry{static_cast<std::uint64_t>(i), 1'765'000'000'000'000'000 + i, "1a2b3c"};
        second[rel] = CacheEntry{static_cast<std::uint64_t>(i) + 1, 1'765'000'000'000'000'000 - i, "ffee"};
    }
    const std::string first_text = cache_text(first);
    const std::string second_text = cache_text(second);

    testing::TempDir root;
    std::map<std::string, int> seen;
    for (int k = 0; k < KILLS_EACH; ++k) {
        SCOPED_TRACE("cache kill " + std::to_string(k));
        Probe probe({"--save-cache", root.path().string(), std::to_string(CACHE_ENTRIES)});
        ASSERT_TRUE(probe.started());
        ASSERT_TRUE(probe.wait_for_line("saving"));
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 100'000));
        probe.kill_now();
        EXPECT_EQ(probe.finish().code, -SIGKILL);
        std::string text_read;
        const VerifyCache loaded = _load_cache(root.path(), &text_read);
        const bool whole = text_read == first_text || text_read == second_text;
        EXPECT_TRUE(whole) << "a cache of " << text_read.size() << " bytes that is neither version";
        EXPECT_EQ(loaded.size(), static_cast<std::size_t>(CACHE_ENTRIES));
        ++seen[text_read == first_text ? "first cache" : "second cache"];
        std::error_code ignored;
        if (std::filesystem::exists(root.path() / (std::string(CACHE_NAME) + ".tmp"), ignored)) ++seen["a cache .tmp beside"];
    }

    testing::TempDir app;
    for (int k = 0; k < KILLS_EACH; ++k) {
        SCOPED_TRACE("marker kill " + std::to_string(k));
        Probe probe({"--write-marker", app.path().string()});
        ASSERT_TRUE(probe.started());
        ASSERT_TRUE(probe.wait_for_line("writing"));
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20'000));
        probe.kill_now();
        EXPECT_EQ(probe.finish().code, -SIGKILL);
        const auto file = selfupdate::_marker_path(app.path());
        const selfupdate::Marker marker = selfupdate::_read_marker(app.path());
        EXPECT_GE(marker.attempts, 1);
        EXPECT_EQ(marker.target, "v" + std::to_string(marker.attempts));
        const std::string whole = json::write(json::Value(json::Object{
            {"target", json::Value(marker.target)}, {"attempts", json::Value(static_cast<long long>(marker.attempts))}}));
        EXPECT_EQ(testing::read_file(file), whole);
        std::filesystem::path temporary = file;
        temporary += ".tmp";
        std::error_code ignored;
        if (std::filesystem::exists(temporary, ignored)) ++seen["a marker .tmp beside"];
    }
    std::string figures;
    for (const auto& [what, n] : seen) figures += what + " " + std::to_string(n) + ", ";
    std::printf("state-file kills: %d cache, %d marker (%s)\n", KILLS_EACH, KILLS_EACH, figures.c_str());
}

}  // namespace
}  // namespace veyra::update
