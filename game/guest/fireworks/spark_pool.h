#pragma once
// The spark pool: its start-up, the block and record tables (take from
// position n, give back by swapping with the last in use, reset to array
// order), the triple-buffered vertex memory and the frame view. Everything
// but the two buffer accessors runs on the particle worker.
#include <cstdint>

#include "game/guest/fireworks/spark_records.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::fireworks {

// Builds the pool in a fresh 10,384-byte object; gives its address.
uint32_t ParticleSystemInit(rex::PPCContext& ctx, uint32_t pool);
// A cleared block now in use (its previous owner's reference dropped), or
// 0 when all 2048 are in use.
uint32_t TakeSparkBlock(rex::PPCContext& ctx, uint32_t pool);
// Gives a block back: the last block in use takes its table position. The
// owner's reference stays until the block is taken again or a reset.
void GiveBackSparkBlock(rex::PPCContext& ctx, uint32_t pool, uint32_t block);
// A cleared record now in use, or 0 when all 512 are running.
uint32_t TakeActiveEmitter(rex::PPCContext& ctx, uint32_t pool);
void GiveBackActiveEmitter(rex::PPCContext& ctx, uint32_t pool, uint32_t record);
// Empties both pools (every reference dropped) and restarts the clock.
void ResetParticleSystem(rex::PPCContext& ctx, uint32_t pool, float clock);
// The current buffer's vertex count and its buffer resource, for drawing.
int32_t ParticleCurrentBufferA(rex::PPCContext& ctx, uint32_t pool);
uint32_t ParticleCurrentBufferB(rex::PPCContext& ctx, uint32_t pool);
// The address of the i-th 12-byte point of the array whose address
// `record` holds at +32.
uint32_t VertexSlotAt(rex::PPCContext& ctx, uint32_t record, int32_t index);
// With live sparks the buffer the jobs just filled becomes current; its
// vertex count is 4 per live spark (never more than the buffer holds).
void ParticleBuffersRotate(rex::PPCContext& ctx, uint32_t pool);
// Copies a frame payload (a Matrix4 and the clock) into the record at
// pool +10268.
void ParticleFrameViewSet(rex::PPCContext& ctx, uint32_t frame, uint32_t payload);

// The buffer the spark jobs fill: the one after the current one.
inline uint32_t NextBufferIndex(const ParticleSystem& p) { return uint32_t(int32_t(p.currentBuffer) + 1) % 3u; }
// True when `block` is in use and `emitter` owns it.
bool BlockOwnedBy(const ParticleSystem& p, const SparkBlock& block, uint32_t block_address, uint32_t emitter);

}  // namespace zt::guest::fireworks
