// One Ed25519 verification of a 1 KiB message: ours, libsodium's crypto_sign_verify_detached and
// OpenSSL's EVP_DigestVerify on the same key, message and signature, in one run, followed by the
// ratios of our median time to theirs. The machine is shared: compare the ratios of one run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "trust/ed25519.hpp"

namespace {

constexpr std::size_t kMessageSize = 1024;

struct Vector {
    std::array<std::uint8_t, 32> seed{}, publica{};
    std::array<std::uint8_t, 64> assinatura{};
    std::vector<std::uint8_t> mensagem = std::vector<std::uint8_t>(kMessageSize);
    EVP_PKEY* openssl_key = nullptr;
};

// The deterministic key and message of the reference script, signed by libsodium and checked
// against OpenSSL's signature of the same bytes (Ed25519 signatures are deterministic).
Vector make_vector() {
    Vector v;
    for (std::size_t i = 0; i < v.seed.size(); ++i)
        v.seed[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (std::size_t i = 0; i < kMessageSize; ++i)
        v.mensagem[i] = static_cast<std::uint8_t>((i * 131 + 17) & 0xff);
    std::array<std::uint8_t, 64> secret{};
    crypto_sign_seed_keypair(v.publica.data(), secret.data(), v.seed.data());
    crypto_sign_detached(v.assinatura.data(), nullptr, v.mensagem.data(), kMessageSize, secret.data());

    EVP_PKEY* priv = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, v.seed.data(), v.seed.size());
    std::array<std::uint8_t, 64> again{};
    std::size_t len = again.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool signed_ok = priv != nullptr && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, priv) == 1 &&
                           EVP_DigestSign(ctx, again.data(), &len, v.mensagem.data(), kMessageSize) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(priv);
    if (!signed_ok || again != v.assinatura) {
        std::fprintf(stderr, "libsodium and OpenSSL disagree on the signature\n");
        std::exit(1);
    }
    v.openssl_key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, v.publica.data(), v.publica.size());
    return v;
}

const Vector& reference_vector() {
    static const Vector v = make_vector();
    return v;
}

bool ours(const Vector& v) {
    return veyra::trust::ed25519_verificar(v.publica, v.mensagem, v.assinatura);
}

bool sodium(const Vector& v) {
    return crypto_sign_verify_detached(v.assinatura.data(), v.mensagem.data(), kMessageSize, v.publica.data()) == 0;
}

bool openssl(const Vector& v) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok =
        ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, v.openssl_key) == 1 &&
        EVP_DigestVerify(ctx, v.assinatura.data(), v.assinatura.size(), v.mensagem.data(), kMessageSize) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

template <bool (*Verify)(const Vector&)>
void BM_Verify(benchmark::State& state) {
    const Vector& v = reference_vector();
    for (auto _ : state) {
        bool ok = Verify(v);
        benchmark::DoNotOptimize(ok);
        if (!ok) state.SkipWithError("signature refused");
    }
}

BENCHMARK(BM_Verify<ours>)->Name("verify_1KiB/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Verify<sodium>)->Name("verify_1KiB/libsodium")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Verify<openssl>)->Name("verify_1KiB/openssl")->Unit(benchmark::kMicrosecond);

// Keeps every repetition's times per iteration so that medians can be compared after the run.
class Collector : public benchmark::ConsoleReporter {
public:
    struct Times {
        std::vector<double> cpu, real;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                Times& t = times_[run.run_name.function_name];
                t.cpu.push_back(run.GetAdjustedCPUTime());
                t.real.push_back(run.GetAdjustedRealTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Median CPU time (or wall time) per verification, 0 when the benchmark did not run.
    double median(const std::string& name, bool wall = false) const {
        const auto it = times_.find(name);
        if (it == times_.end()) return 0;
        std::vector<double> t = wall ? it->second.real : it->second.cpu;
        if (t.empty()) return 0;
        std::sort(t.begin(), t.end());
        return t.size() % 2 != 0 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
    }

private:
    std::map<std::string, Times> times_;
};

}  // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0) return 1;
    const Vector& v = reference_vector();
    if (!ours(v) || !sodium(v) || !openssl(v)) {
        std::fprintf(stderr, "a verifier refused the reference signature\n");
        return 1;
    }
    // Interleaved repetitions by default, so that the three see the same machine load.
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=9", interleave = "--benchmark_enable_random_interleaving=true";
    auto given = [&args](std::string_view flag) {
        return std::any_of(args.begin(), args.end(),
                           [flag](const char* a) { return std::string_view(a).starts_with(flag); });
    };
    if (!given("--benchmark_repetitions")) args.push_back(reps.data());
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    // CPU time leads: on a shared machine the wall clock also counts time spent waiting for a core.
    for (const bool wall : {false, true}) {
        const double t_ours = collector.median("verify_1KiB/ours", wall);
        const double t_sodium = collector.median("verify_1KiB/libsodium", wall);
        const double t_openssl = collector.median("verify_1KiB/openssl", wall);
        if (t_ours <= 0 || t_sodium <= 0 || t_openssl <= 0) continue;
        const char* clock = wall ? "wall" : "CPU";
        std::printf("median %s us per verification: ours %.2f, libsodium %.2f, OpenSSL %.2f\n", clock, t_ours, t_sodium,
                    t_openssl);
        std::printf("%sratio to libsodium: %.2f\n", wall ? "wall-clock " : "", t_ours / t_sodium);
        std::printf("%sratio to OpenSSL: %.2f\n", wall ? "wall-clock " : "", t_ours / t_openssl);
    }
    EVP_PKEY_free(v.openssl_key);
    return 0;
}
