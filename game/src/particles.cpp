/*
 * Scales the spark counts that firework settings ask for and holds emitters back at a limit of
 * live sparks. As the game reads a count, the hook scales it and records its address with the
 * original and applied values. The per-frame call samples pool use and, when the density has
 * changed, rewrites the recorded words from their originals, so that changes do not build on each
 * other. Both emitter overrides go through one gate, which tests the quality and the live count
 * before the game's emitter runs.
 */
#include "game/src/particles.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "game/guest/fireworks/firework_settings.h"
#include "game/guest/fireworks/spark_records.h"
#include "game/guest/image_data.h"
#include "game/src/city_lighting.h"
#include "game/src/guest_memory.h"
#include "game/src/guest_overrides.h"
#include "game/src/host_flags.h"
#include "game/src/settings.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace ztr {
namespace {

namespace image = zt::guest::image;
using zt::guest::fireworks::ParticleSystem;

constexpr uint32_t kGameSparkCap = 70000;
constexpr uint32_t kGameBlocks = 2048;
constexpr uint32_t kMaxScaledCount = 20000;
constexpr int32_t kMaxReadCount = 100000;
constexpr size_t kMaxRecords = 1024;
// A larger reading is not believed to be a count, and that frame is left out of the window.
constexpr uint32_t kPlausiblePoolValue = 0x1000000;
constexpr uint32_t kLiveSparksOffset = offsetof(ParticleSystem, liveSparks);
constexpr uint32_t kUsedBlocksOffset = offsetof(ParticleSystem, usedBlocks);

HostFlag<double> g_quality("particle_quality", 1.0,
                           "Particles per firework, as a multiple of the original (0.25 to 5)");
HostFlag<double> g_limit("particle_limit", 68000.0,
                         "Most sparks alive at once before fireworks stop adding more (1000 to 70000). The game's own "
                         "limit is 70000, and it has crashed after running at that limit");

// The read value is the unscaled count. The applied value is what the word at the address should
// hold; once the word differs, the record is dropped.
struct SparkCountRecord {
  uint32_t address;
  uint32_t read;
  uint32_t applied;
};

// The record list: the hook on the main thread, the per-frame rewrite.
std::mutex g_mutex;
std::vector<SparkCountRecord> g_records;

// Touched by the per-frame call only.
double g_last_applied = -1.0;
struct PoolWindow {
  bool started = false;
  uint64_t start_ns = 0;
  uint32_t peak_sparks = 0, peak_blocks = 0;
  uint32_t frames_at_cap = 0, frames_all_blocks = 0, frames = 0;
};
PoolWindow g_pool;

void TrackPoolUse(const rex::Memory& memory, double density) {
  const uint64_t now = rex::MonotonicNanoseconds();
  if (!g_pool.started) {
    g_pool.started = true;
    g_pool.start_ns = now;
  }
  const uint32_t system = ReadObjectAddress(memory, image::Read(image::kParticleSystemGlobal), sizeof(ParticleSystem));
  if (system == 0) return;
  const uint32_t sparks = memory.Read<uint32_t>(system + kLiveSparksOffset);
  const uint32_t blocks = memory.Read<uint32_t>(system + kUsedBlocksOffset);
  if (sparks > kPlausiblePoolValue || blocks > kPlausiblePoolValue) return;
  PoolWindow& w = g_pool;
  w.peak_sparks = std::max(w.peak_sparks, sparks);
  w.peak_blocks = std::max(w.peak_blocks, blocks);
  if (sparks >= kGameSparkCap) ++w.frames_at_cap;
  if (blocks >= kGameBlocks) ++w.frames_all_blocks;
  ++w.frames;
  // Once either peak reaches half its limit, 35000 sparks or 1024 blocks, the window shortens from
  // ten seconds to one, so heavy use is logged sooner.
  const uint32_t window_s = w.peak_sparks >= kGameSparkCap / 2 || w.peak_blocks >= kGameBlocks / 2 ? 1 : 10;
  if (now - w.start_ns < uint64_t(window_s) * 1'000'000'000u) return;
  if (w.peak_sparks != 0) {
    REX_CORE_INFO(
        "[particles] last {} s: peak {} of {} sparks ({:.0f}%), at the limit on {} of {} frames; peak {} of {} "
        "blocks ({:.0f}%), all in use on {} frames; density {:.2f}x",
        window_s, w.peak_sparks, kGameSparkCap, double(w.peak_sparks) * 100.0 / kGameSparkCap, w.frames_at_cap,
        w.frames, w.peak_blocks, kGameBlocks, double(w.peak_blocks) * 100.0 / kGameBlocks, w.frames_all_blocks,
        density);
  }
  // The next window starts now with its counts at zero, even when nothing was logged.
  w = PoolWindow{true, now};
}

void ApplyDensity(const rex::Memory& memory, double density) {
  size_t changed = 0, count = 0;
  {
    std::lock_guard lock(g_mutex);
    for (auto it = g_records.begin(); it != g_records.end();) {
      // A word the game has written since: the count is no longer ours.
      if (!memory.IsCommitted(it->address, 4) || memory.Read<uint32_t>(it->address) != it->applied) {
        it = g_records.erase(it);
        continue;
      }
      // Density 0 puts the original count back, since the emitters are then skipped altogether.
      // Otherwise a count of 200 at 1.5 becomes 300.
      const uint32_t value = it->read == 0 || density == 0.0 ? it->read : ScaledSparkCount(it->read, density);
      if (value != it->applied) {
        memory.Write<uint32_t>(it->address, value);
        it->applied = value;
        ++changed;
      }
      ++it;
    }
    count = g_records.size();
  }
  // A negative value means that no density has been applied yet; a first pass at 1.0 is noted
  // without a log line.
  if (g_last_applied < 0.0 && density == 1.0) {
    g_last_applied = 1.0;
    return;
  }
  REX_CORE_INFO("[particles] quality {:.2f}x: {} of {} firework settings changed", density, changed, count);
  g_last_applied = density;
}

void RunEmitter(rex::PPCContext& ctx, uint8_t* base, uint32_t emitter_function) {
  if (g_quality.get() <= 0.0) return;
  // Both registers are read before the emitter runs, because it may overwrite them and the city
  // light call needs the emitter afterwards.
  const uint32_t emitter = uint32_t(ctx.r[4]);
  const uint32_t system = uint32_t(ctx.r[3]);
  if (ctx.memory != nullptr && CheckedObjectAddress(*ctx.memory, system, kLiveSparksOffset + 4) != 0) {
    const double limit = std::clamp(g_limit.get(), 1000.0, double(kGameSparkCap));
    // Tests the sparks alive before this emission, not those it would add. If the system's address
    // does not check out, the emitter runs without the limit.
    if (ctx.memory->Read<uint32_t>(system + kLiveSparksOffset) >= uint32_t(limit)) return;
  }
  CallReplaced(ctx, emitter_function);
  CityLightProbeEmit(base, emitter);
}

}  // namespace

double ParticleDensity() {
  const double q = g_quality.get();
  // The negated test turns NaN into 0 as well, and 0 means particles off.
  if (!(q > 0.0)) return 0.0;
  return std::clamp(q, 0.25, 5.0);
}

uint32_t ScaledSparkCount(uint32_t count, double density) {
  if (density == 0.0) return count;
  const double scaled = std::round(double(count) * density);
  // At least one spark is kept: 1 at 0.25 rounds to 0 and is raised to 1. At the other end, 5000
  // at 5 gives 25000 and is cut to 20000.
  return uint32_t(std::clamp(scaled, 1.0, double(kMaxScaledCount)));
}

void ZtrSparkCountHook(rex::PPCContext& ctx, uint8_t* /*base*/) {
  const int32_t n = int32_t(uint32_t(ctx.r[3]));
  const uint32_t address = uint32_t(ctx.r[25]);
  // A count or address out of range is passed on unscaled and unrecorded.
  if (n <= 0 || n > kMaxReadCount || address < kLowestObjectAddress) return;
  const uint32_t scaled = g_quality.get() <= 0.0 ? uint32_t(n) : ScaledSparkCount(uint32_t(n), ParticleDensity());
  {
    std::lock_guard lock(g_mutex);
    bool found = false;
    // A setting read again from the same address refreshes its record instead of adding a second
    // one.
    for (SparkCountRecord& r : g_records) {
      if (r.address != address) continue;
      r.read = uint32_t(n);
      r.applied = scaled;
      found = true;
    }
    // With the list full the count is still scaled now, but a later density change will not reach
    // it.
    if (!found && g_records.size() < kMaxRecords) g_records.push_back({address, uint32_t(n), scaled});
  }
  ctx.r[3] = scaled;
}

void ApplyParticleQuality(uint8_t* base) {
  NoteGameRunning();
  const double density = ParticleDensity();
  const rex::Memory* memory = GuestMemoryAt(base);
  if (memory == nullptr) return;
  TrackPoolUse(*memory, density);
  // Counts read since the last change were already scaled by the hook, so the records need a pass
  // only when the density differs.
  if (density == g_last_applied) return;
  ApplyDensity(*memory, density);
}

void SparkEmitterOverrideA(rex::PPCContext& ctx, uint8_t* base) { RunEmitter(ctx, base, image::kSparkEmitA.address); }

void SparkEmitterOverrideB(rex::PPCContext& ctx, uint8_t* base) { RunEmitter(ctx, base, image::kSparkEmitB.address); }

ZTR_GUEST_HOOK(zt::guest::fireworks::kSparkCountHook, ZtrSparkCountHook);
ZTR_GUEST_OVERRIDE(image::kSparkEmitA.address, SparkEmitterOverrideA);
ZTR_GUEST_OVERRIDE(image::kSparkEmitB.address, SparkEmitterOverrideB);

namespace internal {
std::vector<SparkCountRecordView> SparkCountRecords() {
  std::lock_guard lock(g_mutex);
  std::vector<SparkCountRecordView> out;
  for (const SparkCountRecord& r : g_records) out.push_back({r.address, r.read, r.applied});
  return out;
}

void ResetParticleState() {
  {
    std::lock_guard lock(g_mutex);
    g_records.clear();
  }
  // Makes the next per-frame call count as the first one again.
  g_last_applied = -1.0;
  g_pool = PoolWindow{};
}
}  // namespace internal

}  // namespace ztr
