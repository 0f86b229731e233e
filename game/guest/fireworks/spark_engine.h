#pragma once
// The spark engine on the particle worker: spawning, the two emission
// passes, the block pass and the particle update; and what the four spark
// jobs run while the worker waits for them: the vertex slices and the
// shares of the block pass.
#include <array>
#include <cstdint>
#include <vector>

#include "game/guest/fireworks/spark_records.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class Memory;
}

namespace zt::guest::fireworks {

// The image constants the hot loops use, read once per call.
struct SparkConstants {
  float zero, one;
  float unpackScale[4], unpackBias[4], packScale[4];
  static SparkConstants Load(const rex::Memory& memory);
};

// One channel of the colour packing: the byte of p = 3.0 - c x pack scale
// (0 below 3.0, 255 above 3.0 + 255 x 2^-22, else p's low eight bits).
uint8_t PackLane(float c, float pack_scale);

// A packed colour word (alpha, red, green, blue from the top byte down)
// multiplied lane by lane by `tint` (red, green, blue, alpha) and packed
// again through the float bit patterns around 3.0.
uint32_t TintColour(uint32_t colour, const std::array<float, 4>& tint, const SparkConstants& k);

// Writes one new spark of the running emission `record` into `spark`.
void SpawnSparks(rex::PPCContext& ctx, uint32_t record, uint32_t spark);
// Adds up to `n` sparks of the record's emitter: its own current block
// first, then new blocks of up to 128, never past the live-spark cap.
void FillSparks(rex::PPCContext& ctx, uint32_t pool, uint32_t record, int32_t n);
// One emission step of a pooled record (its mode logic), and of a trail
// record (always continuous).
void SparkEmitA(rex::PPCContext& ctx, uint32_t pool, uint32_t record, float step);
void SparkEmitB(rex::PPCContext& ctx, uint32_t pool, uint32_t record, float step);
// The passes; both call the emission steps through the function table.
void RunEmittersA(rex::PPCContext& ctx, uint32_t pool, float step);
void RunEmittersB(rex::PPCContext& ctx, uint32_t pool, float step);
// Steps every live spark of a block and removes the dead ones; the child
// variant starts the emitter's next emitter where a spark dies.
void SparkBlockStep(rex::PPCContext& ctx, uint32_t pool, uint32_t block, float dt);
void ChildBurstBlockUpdate(rex::PPCContext& ctx, uint32_t pool, uint32_t block, float step);
void UpdateSparkBlocks(rex::PPCContext& ctx, uint32_t pool, float dt);
// The update's step time from the clock, and both emission passes; gives
// the step for the block pass.
float BeginParticleUpdate(rex::PPCContext& ctx, uint32_t pool);
// BeginParticleUpdate, then the block pass on the calling thread.
void ParticleSystemUpdate(rex::PPCContext& ctx, uint32_t pool);

inline constexpr uint32_t kSparkJobs = 4;

// The block pass in three steps, so that the spark jobs can step the
// blocks: Prepare (on the worker) gives back the empty blocks in the walk's
// order and splits the rest into kSparkJobs runs of blocks; StepShare steps
// one run (each job its own blocks, so the jobs may run at once; the
// dying sparks of child-burst blocks are only noted); Finish (on the worker
// again, after every share) sets the live-spark count and starts the noted
// bursts in the walk's order. In turn they leave the pool, the running
// emitters and every count as the block-by-block walk leaves them.
class SparkBlockPass {
 public:
  void Prepare(rex::PPCContext& ctx, uint32_t pool, float dt);
  void StepShare(const rex::Memory& memory, uint32_t job);
  void Finish(rex::PPCContext& ctx, uint32_t pool);
  // The live sparks of the blocks to step.
  int64_t sparks() const { return sparks_; }

  // A dying spark of a child-burst block: the burst it starts.
  struct ChildBurst {
    uint32_t owner;
    float position[4], velocity[4];
    uint32_t colour;
    int32_t removedBefore;  // sparks the pass removed before this one
  };

 private:
  // One job's blocks (table positions first to end) and what it found;
  // a cache line each, so that the jobs do not share one.
  struct alignas(64) Share {
    int32_t first = 0, end = 0;
    int32_t removed = 0;
    std::vector<ChildBurst> bursts;
  };
  uint32_t pool_ = 0;
  float dt_ = 0.0f;
  int64_t sparks_ = 0;
  std::array<Share, kSparkJobs> shares_;
};

// Builds the quads of sparks first, first + stride, ... (below `end`) of
// the blocks in use into the buffer after the current one.
void SparkVertexSlice(rex::PPCContext& ctx, uint32_t pool, int32_t first, int32_t stride, int32_t end = kSparkCap);
// Spark job `job`'s share of the frame's quads: the `job`-th quarter of the
// running numbers, in one run. The four jobs together write what the four
// slices write.
void SparkJobVertices(rex::PPCContext& ctx, uint32_t pool, uint32_t job);

}  // namespace zt::guest::fireworks
