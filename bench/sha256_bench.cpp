// Our SHA-256 against OpenSSL's over one large buffer, each alone and side
// by side in one benchmark whose "ours/openssl" counter is the ratio of the
// two throughputs (the target is at least 0.9 on a processor with SHA
// extensions).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "launcher/sha256.h"

namespace {

constexpr size_t kBufferBytes = 64 << 20;

const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> buffer = [] {
    std::vector<uint8_t> b(kBufferBytes);
    std::mt19937 random(1);
    for (uint8_t& x : b) x = uint8_t(random());
    return b;
  }();
  return buffer;
}

void HashOurs(const std::vector<uint8_t>& b) { benchmark::DoNotOptimize(zt::launcher::Sha256Hex(b.data(), b.size())); }

void HashOpenSsl(const std::vector<uint8_t>& b) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(b.data(), b.size(), digest, &length, EVP_sha256(), nullptr);
  benchmark::DoNotOptimize(digest);
}

void BM_Sha256Ours(benchmark::State& state) {
  const auto& b = Buffer();
  for (auto _ : state) HashOurs(b);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
  state.SetLabel(zt::launcher::Sha256HardwareBlocks() ? "SHA extensions" : "portable");
}

void BM_Sha256Portable(benchmark::State& state) {
  const auto& b = Buffer();
  const auto blocks = zt::launcher::Sha256PortableBlocks();
  for (auto _ : state) {
    uint32_t h[8] = {};
    blocks(h, b.data(), b.size() / 64);
    benchmark::DoNotOptimize(h);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

void BM_Sha256OpenSsl(benchmark::State& state) {
  const auto& b = Buffer();
  for (auto _ : state) HashOpenSsl(b);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

// Both in turn in every iteration, so that both see the same machine state.
void BM_Sha256Ratio(benchmark::State& state) {
  const auto& b = Buffer();
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{}, theirs{};
  for (auto _ : state) {
    auto start = Clock::now();
    HashOurs(b);
    auto middle = Clock::now();
    HashOpenSsl(b);
    auto end = Clock::now();
    ours += middle - start;
    theirs += end - middle;
  }
  // Throughput ratio: OpenSSL's time over ours.
  state.counters["ours/openssl"] =
      std::chrono::duration<double>(theirs).count() / std::chrono::duration<double>(ours).count();
}

BENCHMARK(BM_Sha256Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256Portable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256OpenSsl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
