#include "game/guest/fireworks/fireworks_services.h"

#include "console/sys/system.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "runtime/rex/kernel/status.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::fireworks {
namespace {

using core::GameEventId;

constexpr uint32_t kRingWords = 0x4000;

void Wait(rex::PPCContext& ctx, GameEventId id) {
  console::SysWaitForSingleObject(ctx, core::GameEventHandle(*ctx.memory, id), rex::kernel::kInfinite);
}
void Set(rex::PPCContext& ctx, GameEventId id) {
  console::SysSetEvent(ctx, core::GameEventHandle(*ctx.memory, id));
}

// The queued commands are taken; nothing acts on them yet.
void TakeCommands(rex::PPCContext& ctx) {
  uint32_t ring = ctx.memory->Read<uint32_t>(image::Read(image::kCommandRingPtr));
  if (ring == 0) return;
  auto* r = ctx.memory->View<core::CommandRing>(ring);
  r->readIndex = uint32_t(r->writeIndex);
}

template <uint32_t N>
uint32_t SparkWorker(rex::PPCContext& ctx, uint32_t /*parameter*/) {
  for (;;) {
    Wait(ctx, GameEventId(core::kSparkStartEvent0 + N));
    Set(ctx, GameEventId(core::kSparkDoneEvent0 + N));
  }
}

}  // namespace

uint32_t ParticleSystemInit(rex::PPCContext& ctx, uint32_t system) {
  ctx.memory->Fill(system, 0, kParticleSystemSize);
  return system;
}

uint32_t ParticleWorkerEntry(rex::PPCContext& ctx, uint32_t /*parameter*/) {
  for (;;) {
    Wait(ctx, core::kTickStartEvent);
    TakeCommands(ctx);
    for (uint32_t n = 0; n < 4; ++n) Set(ctx, GameEventId(core::kSparkStartEvent0 + n));
    for (uint32_t n = 0; n < 4; ++n) Wait(ctx, GameEventId(core::kSparkDoneEvent0 + n));
    Set(ctx, core::kRenderSparksEvent);
    Wait(ctx, core::kRenderDoneEvent);
    TakeCommands(ctx);
    Set(ctx, core::kTickDoneEvent);
  }
}

uint32_t SparkWorkerThread0(rex::PPCContext& ctx, uint32_t p) { return SparkWorker<0>(ctx, p); }
uint32_t SparkWorkerThread1(rex::PPCContext& ctx, uint32_t p) { return SparkWorker<1>(ctx, p); }
uint32_t SparkWorkerThread2(rex::PPCContext& ctx, uint32_t p) { return SparkWorker<2>(ctx, p); }
uint32_t SparkWorkerThread3(rex::PPCContext& ctx, uint32_t p) { return SparkWorker<3>(ctx, p); }

uint32_t CommandRingPush(rex::PPCContext& ctx, uint32_t ring, uint32_t tag, uint32_t data, uint32_t byte_count) {
  const rex::Memory& m = *ctx.memory;
  auto* r = m.View<core::CommandRing>(ring);
  uint32_t words = 2 + (byte_count + 3) / 4;
  uint32_t read = r->readIndex;
  uint32_t write = r->writeIndex;
  uint32_t used = (write + kRingWords - read) % kRingWords;
  if (used + words >= kRingWords) return 0;
  auto put = [&](uint32_t word) {
    r->words[write] = word;
    write = (write + 1) % kRingWords;
  };
  put(tag);
  put(byte_count);
  for (uint32_t i = 0; i < byte_count; i += 4) {
    uint32_t word = 0;
    for (uint32_t b = 0; b < 4; ++b) {
      word = (word << 8) | (i + b < byte_count ? m.Read<uint8_t>(data + i + b) : 0u);
    }
    put(word);
  }
  r->writeIndex = write;
  return 1;
}

void FireworkSettingsBuild(rex::PPCContext&, uint32_t, uint32_t) {}

void SpawnFlyingRocket(rex::PPCContext&, uint32_t, uint32_t, int32_t, uint32_t, uint32_t, uint32_t, float, float) {}
void StepCountdownSlots(rex::PPCContext&) {}

void RegisterFireworksServices(rex::FunctionTable& table) {
  RegisterEntry<&SpawnFlyingRocket>(table, image::kSpawnFlyingRocketEntry);
  RegisterEntry<&StepCountdownSlots>(table, image::kStepCountdownSlotsEntry);
  RegisterEntry<&ParticleSystemInit>(table, image::kParticleSystemInitEntry);
  RegisterEntry<&ParticleWorkerEntry>(table, image::kParticleWorkerEntry);
  RegisterEntry<&SparkWorkerThread0>(table, image::kSparkWorkerThread0Entry);
  RegisterEntry<&SparkWorkerThread1>(table, image::kSparkWorkerThread1Entry);
  RegisterEntry<&SparkWorkerThread2>(table, image::kSparkWorkerThread2Entry);
  RegisterEntry<&SparkWorkerThread3>(table, image::kSparkWorkerThread3Entry);
  RegisterEntry<&CommandRingPush>(table, image::kCommandRingPushEntry);
  RegisterEntry<&FireworkSettingsBuild>(table, image::kFireworkSettingsBuildEntry);
}

}  // namespace zt::guest::fireworks
