#include "game/guest/fireworks/particle_worker.h"

#include <map>
#include <memory>
#include <mutex>

#include "console/sys/system.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/fireworks/command_ring.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/fireworks/spark_engine.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/image_data.h"
#include "runtime/rex/kernel/status.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::fireworks {
namespace {

using core::GameEventId;

void Wait(rex::PPCContext& ctx, GameEventId id) {
  console::SysWaitForSingleObject(ctx, core::GameEventHandle(*ctx.memory, id), rex::kernel::kInfinite);
}
void Set(rex::PPCContext& ctx, GameEventId id) {
  console::SysSetEvent(ctx, core::GameEventHandle(*ctx.memory, id));
}
uint32_t PoolOf(rex::PPCContext& ctx, uint32_t game) {
  return ctx.memory->View<core::Game>(game)->particleSystem;
}

// What a spark job runs when its start event comes: the frame's vertices,
// or the job's share of the block pass that the worker has posted. The
// worker writes it before it sets the start events and the jobs read it
// after their waits, which order the two. One board per console memory,
// kept for the process: a job still stepping its share when the worker is
// stopped at its wait writes into the board, never into a stack that is
// gone.
struct SparkJobBoard {
  SparkBlockPass pass;
  bool shared = false;
};
SparkJobBoard& BoardOf(const rex::Memory& memory) {
  static std::mutex mutex;
  static std::map<const rex::Memory*, std::unique_ptr<SparkJobBoard>> boards;
  std::lock_guard lock(mutex);
  std::unique_ptr<SparkJobBoard>& board = boards[&memory];
  if (!board) board = std::make_unique<SparkJobBoard>();
  return *board;
}

// One round of the four jobs: started in order, awaited in order.
void RunSparkJobs(rex::PPCContext& ctx) {
  for (uint32_t n = 0; n < kSparkJobs; ++n) Set(ctx, GameEventId(core::kSparkJobStartEvent0 + n));
  for (uint32_t n = 0; n < kSparkJobs; ++n) Wait(ctx, GameEventId(core::kSparkJobDoneEvent0 + n));
}

}  // namespace

void DrainParticleCommands(rex::PPCContext& ctx, uint32_t ring) {
  while (RunNextParticleCommand(ctx, ring) != 0) {
  }
}

void ParticleWorkerMain(rex::PPCContext& ctx, uint32_t game) {
  console::SysSetThreadProcessor(ctx, console::kCurrentThreadHandle, kWorkerProcessor);
  const uint32_t ring = game + uint32_t(offsetof(core::Game, commandRing));
  SparkJobBoard& board = BoardOf(*ctx.memory);
  board.shared = false;  // a worker stopped in its round may have left it set
  SparkBlockPass& pass = board.pass;
  for (;;) {
    Wait(ctx, core::kParticleStartEvent);
    DrainParticleCommands(ctx, ring);
    RunSparkJobs(ctx);
    ParticleBuffersRotate(ctx, PoolOf(ctx, game));
    Set(ctx, core::kParticlesReadyEvent);
    Wait(ctx, core::kParticlesTakenEvent);
    DrainParticleCommands(ctx, ring);
    const uint32_t pool = PoolOf(ctx, game);
    pass.Prepare(ctx, pool, BeginParticleUpdate(ctx, pool));
    if (pass.sparks() >= kSharedBlockPassSparks) {
      board.shared = true;
      RunSparkJobs(ctx);
      board.shared = false;
    } else {
      for (uint32_t job = 0; job < kSparkJobs; ++job) pass.StepShare(*ctx.memory, job);
    }
    pass.Finish(ctx, pool);
    Set(ctx, core::kParticleDoneEvent);
  }
}

void SparkJobMain(rex::PPCContext& ctx, uint32_t job) {
  const SparkJobSlice slice = kSparkJobSlices[job];
  console::SysSetThreadProcessor(ctx, console::kCurrentThreadHandle, slice.processor);
  const uint32_t game = image::Read(image::kGame);
  SparkJobBoard& board = BoardOf(*ctx.memory);
  for (;;) {
    Wait(ctx, GameEventId(core::kSparkJobStartEvent0 + job));
    if (board.shared) {
      board.pass.StepShare(*ctx.memory, job);
    } else {
      SparkJobVertices(ctx, PoolOf(ctx, game), job);
    }
    Set(ctx, GameEventId(core::kSparkJobDoneEvent0 + job));
  }
}

uint32_t ParticleWorkerEntry(rex::PPCContext& ctx, uint32_t /*parameter*/) {
  ParticleWorkerMain(ctx, image::Read(image::kGame));
}
uint32_t SparkWorkerThread0(rex::PPCContext& ctx, uint32_t /*parameter*/) { SparkJobMain(ctx, 0); }
uint32_t SparkWorkerThread1(rex::PPCContext& ctx, uint32_t /*parameter*/) { SparkJobMain(ctx, 1); }
uint32_t SparkWorkerThread2(rex::PPCContext& ctx, uint32_t /*parameter*/) { SparkJobMain(ctx, 2); }
uint32_t SparkWorkerThread3(rex::PPCContext& ctx, uint32_t /*parameter*/) { SparkJobMain(ctx, 3); }

}  // namespace zt::guest::fireworks
