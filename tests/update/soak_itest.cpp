// The fault soak: thousands of files over a server that fails a fixed share of requests in every way
// a network or a server can (a connection reset, a body cut short, a stall past the time limit, an
// error status, a byte changed, another file's bytes, a wrong Content-Length). Whatever the worker
// then reports, no final name may hold an unverified byte, the cache may vouch only for the bytes a
// file really has, every file is in place or counted as failed, and no thread is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/temp_dir.hpp"
#include "support/thread_count.hpp"
#include "support/update_site.hpp"
#include "update/verify_cache.hpp"
#include "update/worker.hpp"

namespace veyra::update {
namespace {

using namespace std::chrono_literals;
using testing::ConnectionEnd;
using testing::Reply;

constexpr std::uint32_t SEED = 20261011;
constexpr int SMALL_FILES = 5000;
// One request in this many is answered with a fault.
constexpr std::uint32_t FAULT_ONE_IN = 5;
// Short enough that stalls cost little, long enough that a loaded machine does not stall by itself.
constexpr auto READ_LIMIT = 1500ms;

enum class Fault {
    hang_up,        // closed without a byte of reply
    drop_after,     // the reply is whole, then the connection is gone for the next request
    cut_short,      // half the body, then closed
    stall,          // stops in the middle of the body for longer than the read limit
    status_500,
    status_404,
    byte_changed,   // one byte of the body differs
    other_file,     // the bytes of another file of the release
    length_long,    // Content-Length beyond the body, then closed
    length_short,   // Content-Length one short: a stray byte is left on the connection
    count,
};
constexpr std::array<const char*, static_cast<std::size_t>(Fault::count)> FAULT_NAMES = {
    "hang up", "drop after", "cut short", "stall", "500", "404", "byte changed", "other file", "long length",
    "short length"};

struct Release {
    std::vector<std::string> order;
    std::map<std::string, std::string> content;
};

Release make_release() {
    std::mt19937 rng(SEED);
    Release release;
    const auto add = [&](std::string rel, std::size_t size) {
        std::string bytes(size, '\0');
        for (char& b : bytes) b = static_cast<char>(rng() & 0xFFU);
        release.order.push_back(rel);
        release.content.emplace(std::move(rel), std::move(bytes));
    };
    for (int i = 0; i < SMALL_FILES; ++i) {
        add("d" + std::to_string(i % 50) + "/f" + std::to_string(i) + ".dat", 1 + rng() % 3000);
    }
    for (int i = 0; i < 4; ++i) add("big/b" + std::to_string(i) + ".pak", (512U << 10U) + rng() % (1U << 20U));
    return release;
}

// The faults of one path depend only on the seed, the path and how often it was asked for, so the
// same requests meet the same faults whatever the order the threads run in.
class FaultPlan {
public:
    explicit FaultPlan(const Release& release) : release_(release) {}

    std::optional<Reply> reply_for(const testing::Request& request) {
        const std::string rel = request.path().substr(std::string("/cliente/").size());
        const auto found = release_.content.find(rel);
        if (found == release_.content.end()) return std::nullopt;
        std::uint32_t asked = 0;
        {
            const std::lock_guard lock(mutex_);
            asked = asked_[rel]++;
        }
        std::seed_seq seed{SEED, static_cast<std::uint32_t>(std::hash<std::string>()(rel)), asked};
        std::mt19937 rng(seed);
        if (rng() % FAULT_ONE_IN != 0) return std::nullopt;
        const auto fault = static_cast<Fault>(rng() % static_cast<std::uint32_t>(Fault::count));
        {
            const std::lock_guard lock(mutex_);
            ++faults_[static_cast<std::size_t>(fault)];
        }
        const std::string& bytes = found->second;
        Reply reply = Reply::with(200, bytes);
        switch (fault) {
            case Fault::hang_up: reply.end = ConnectionEnd::HangUp; break;
            case Fault::drop_after: reply.end = ConnectionEnd::Drop; break;
            case Fault::cut_short: reply.cut_body_at = bytes.size() / 2; break;
            case Fault::stall: reply.pause = testing::BodyPause{bytes.size() / 2, READ_LIMIT * 3}; break;
            case Fault::status_500: reply = Reply::with(500, "server error"); break;
            case Fault::status_404: reply = Reply::with(404, "not found"); break;
            case Fault::byte_changed: reply.body[rng() % bytes.size()] ^= static_cast<char>(1U << (rng() % 8)); break;
            case Fault::other_file: {
                auto other = release_.content.begin();
                std::advance(other, static_cast<long>(rng() % release_.content.size()));
                if (other->first == rel) ++other;
                if (other == release_.content.end()) other = release_.content.begin();
                reply.body = other->second;
                break;
            }
            case Fault::length_long:
                reply.headers = {{"Content-Length", std::to_string(bytes.size() + 100)}};
                reply.end = ConnectionEnd::Drop;
                break;
            case Fault::length_short:
                reply.headers = {{"Content-Length", std::to_string(bytes.size() - 1)}};
                break;
            case Fault::count: break;
        }
        return reply;
    }

    [[nodiscard]] std::string summary() const {
        const std::lock_guard lock(mutex_);
        std::size_t requests = 0;
        for (const auto& [rel, n] : asked_) requests += n;
        std::size_t total = 0;
        std::string text;
        for (std::size_t k = 0; k < faults_.size(); ++k) {
            total += faults_[k];
            text += std::string(FAULT_NAMES[k]) + " " + std::to_string(faults_[k]) + ", ";
        }
        return std::to_string(requests) + " file requests, " + std::to_string(total) + " faults (" + text + ")";
    }

private:
    const Release& release_;
    mutable std::mutex mutex_;
    std::map<std::string, std::uint32_t> asked_;
    std::array<std::size_t, static_cast<std::size_t>(Fault::count)> faults_{};
};

// The number at the start of "download falhou em N arquivo(s) de M: ...".
std::size_t reported_failures(const std::string& report) {
    const std::string lead = "download falhou em ";
    const std::size_t at = report.find(lead);
    return at == std::string::npos ? 0 : std::stoul(report.substr(at + lead.size()));
}

TEST(UpdateSoak, UnderAFixedShareOfFaultsEveryFileIsVerifiedInPlaceOrCountedAsFailed) {
    const Release release = make_release();
    FaultPlan plan(release);
    const std::size_t threads_before = testing::thread_count();
    std::map<std::string, std::string> before_run;  // what the client folder held under final names
    std::vector<std::string> reports;
    std::filesystem::path root;
    testing::TempDir keep;  // the client folder outlives the site so it can be walked afterwards
    {
        testing::UpdateSite site;
        root = site.root();
        for (const std::string& rel : release.order) site.publish(rel, release.content.at(rel));
        // Some files are already right, some are an older version, the rest are missing.
        for (std::size_t i = 0; i < release.order.size(); i += 7) {
            const std::string& rel = release.order[i];
            const std::string old = i % 2 == 0 ? release.content.at(rel) : "older version of " + rel;
            site.write_local(rel, old);
            before_run.emplace(rel, old);
        }
        site.file_fault([&plan](const testing::Request& request) { return plan.reply_for(request); });
        UpdateSettings settings = site.settings();
        settings.options.timeout = READ_LIMIT;
        settings.envelope.options.timeout = READ_LIMIT * 4;
        const auto started = std::chrono::steady_clock::now();
        UpdateWorker(settings, site.queue)._work();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        const auto messages = site.take_messages();
        const auto readies = site.readies(messages);
        ASSERT_EQ(readies.size(), 1U);
        reports = site.reports;
        std::printf("soak: %zu files, %s, %zu retry passes, %lld ms, ready \"%s\"\n", release.order.size(),
                    plan.summary().c_str(), site.waits.size(), static_cast<long long>(took.count()),
                    readies.front().c_str());
        std::filesystem::rename(root, keep.path() / "client");
        root = keep.path() / "client";
    }
    EXPECT_EQ(testing::thread_count(), threads_before) << "threads were left running";

    // Walk the folder: every final name holds the published bytes or what was there before.
    std::set<std::string> in_place;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string rel = entry.path().lexically_relative(root).generic_string();
        if (rel == CACHE_NAME) continue;
        if (rel.size() > 5 && rel.ends_with(".part")) continue;  // a temporary name, never read as the file
        ASSERT_TRUE(release.content.contains(rel)) << "an unexpected file under a final name: " << rel;
        const std::string bytes = testing::read_file(entry.path());
        if (bytes == release.content.at(rel)) {
            in_place.insert(rel);
            continue;
        }
        const auto old = before_run.find(rel);
        EXPECT_TRUE(old != before_run.end() && old->second == bytes) << rel << " holds bytes nobody published";
    }

    // Every file that is not in place is counted by the one failure report, and named when it fits.
    std::vector<std::string> missing;
    for (const std::string& rel : release.order) {
        if (!in_place.contains(rel)) missing.push_back(rel);
    }
    std::printf("soak: %zu files in place, %zu counted as failed\n", in_place.size(), missing.size());
    if (missing.empty()) {
        EXPECT_TRUE(reports.empty());
    } else {
        ASSERT_EQ(reports.size(), 1U);
        EXPECT_EQ(reported_failures(reports.front()), missing.size()) << reports.front();
        if (missing.size() <= 12) {
            for (const std::string& rel : missing) EXPECT_NE(reports.front().find(rel), std::string::npos) << rel;
        }
    }

    // The cache vouches only for what a file really holds.
    const VerifyCache cache = _load_cache(root);
    EXPECT_GE(cache.size(), in_place.size());
    for (const auto& [rel, entry] : cache) {
        const auto status = platform::file_status(root / rel);
        if (!status || status->size != entry.size || status->mtime_ns != entry.mtime_ns) continue;
        EXPECT_EQ(entry.crc, testing::crc_text_of(testing::read_file(root / rel))) << rel;
    }
}

}  // namespace
}  // namespace veyra::update
