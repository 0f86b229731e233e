/*
 * Hands out spark blocks and running-emission records from two fixed arrays, and keeps the index
 * and vertex counts of three vertex buffers. Each pool is a table of addresses whose first part,
 * up to a used count, is in use: a take reads the entry at the count, a give-back swaps the
 * element behind it. ParticleSystemInit has to build both tables first. Emitter references outlive
 * a give-back until the next take or a reset, so a nonzero owner does not prove that a block is in
 * use.
 */
#include "game/guest/fireworks/spark_pool.h"

#include <algorithm>

#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "console/sys/physical.h"
#include "console/sys/system.h"
#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/spark_shapes.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::fireworks {
namespace {

constexpr uint32_t kArrayHeader = 16;
constexpr uint32_t kPhysicalAnyAddress = 0xFFFFFFFFu;
constexpr uint32_t kWriteCombinedReadWrite = 0x20000404u;

ParticleSystem* Pool(rex::PPCContext& ctx, uint32_t pool) { return ctx.memory->View<ParticleSystem>(pool); }

// A counted array of `count` elements of `size` bytes: the count in a
// 16-byte header, the elements after it.
uint32_t NewArray(rex::PPCContext& ctx, uint32_t count, uint32_t size) {
  uint32_t block = console::OperatorNewArray(ctx, kArrayHeader + count * size);
  ctx.memory->Write<uint32_t>(block, count);
  return block + kArrayHeader;
}

void ClearRecord(rex::PPCContext& ctx, ActiveEmitter* r) {
  const float zero = image::Read(*ctx.memory, image::kClearedFieldFloat);
  for (int lane = 0; lane < 4; ++lane) {
    r->emitPosition.v[lane] = zero;
    r->emitVelocity.v[lane] = zero;
  }
  r->runTime = zero;
  r->runDuration = zero;
}

// Gives an element of a pool back: the last one in use takes its table
// position, and the freed one goes to the end of the used part.
template <typename Record, size_t N>
void SwapOut(const rex::Memory& m, be<uint32_t> (&table)[N], be<int32_t>& used, uint32_t element,
             be<int32_t> Record::*position) {
  // Needs an element in use, so used is at least 1. With 5 in use and the element at position 1,
  // the one at 4 moves to 1, the freed one goes to 4 and used becomes 4. When the element is
  // itself the last, at equals last and the table keeps its order.
  const int32_t last = used - 1;
  const int32_t at = m.View<Record>(element)->*position;
  const uint32_t moved = table[last];
  table[at] = moved;
  m.View<Record>(moved)->*position = at;
  table[last] = element;
  used = last;
}

}  // namespace

uint32_t ParticleSystemInit(rex::PPCContext& ctx, uint32_t pool) {
  const rex::Memory& m = *ctx.memory;
  LaySparkShapeClassTables(m);
  // NextBufferIndex gives (2 + 1) % 3 = 0, so the first buffer to be filled is buffer 0.
  Pool(ctx, pool)->currentBuffer = 2;
  for (uint32_t i = 0; i < kVertexBufferCount; ++i) {
    uint32_t header = console::OperatorNew(ctx, sizeof(console::GfxResource));
    console::XgrInitResourceHeader(ctx, header, kVertexBufferBytes, 0, 0);
    uint32_t data = console::SysPhysicalAlloc(ctx, kVertexBufferBytes, kPhysicalAnyAddress, 0, kWriteCombinedReadWrite);
    ParticleSystem* p = Pool(ctx, pool);
    p->vertexBuffers[i] = header;
    p->vertexData[i] = data;
    p->bufferVertexCounts[i] = 0;
    console::XgrOffsetResourceBase(ctx, header, data);
  }
  // The sparks' constructor is empty: the blocks need only their owners cleared.
  uint32_t blocks = NewArray(ctx, kBlockCount, sizeof(SparkBlock));
  // TakeSparkBlock drops whatever nonzero owner it finds, so leftover bytes here would be taken
  // for a reference.
  for (uint32_t k = 0; k < kBlockCount; ++k) m.View<SparkBlock>(blocks + k * sizeof(SparkBlock))->owner = 0;
  uint32_t records = NewArray(ctx, kActiveEmitterCount, sizeof(ActiveEmitter));
  for (uint32_t k = 0; k < kActiveEmitterCount; ++k) {
    ActiveEmitter* r = m.View<ActiveEmitter>(records + k * sizeof(ActiveEmitter));
    ClearRecord(ctx, r);
    r->emitter = 0;
    r->emitMode = 0;
    r->finished = 0;
  }
  ParticleSystem* p = Pool(ctx, pool);
  p->blockArray = blocks;
  for (uint32_t k = 0; k < kBlockCount; ++k) p->blockTable[k] = blocks + k * sizeof(SparkBlock);
  p->usedBlocks = 0;
  p->activeEmitterArray = records;
  for (uint32_t k = 0; k < kActiveEmitterCount; ++k) p->activeEmitterTable[k] = records + k * sizeof(ActiveEmitter);
  p->activeEmitters = 0;
  p->liveSparks = 0;
  p->unused10264 = 0;
  p->previousClock = image::Read(m, image::kClearedFieldFloat);
  p->timeScale = image::Read(m, image::kConstOne);
  return pool;
}

uint32_t TakeSparkBlock(rex::PPCContext& ctx, uint32_t pool) {
  ParticleSystem* p = Pool(ctx, pool);
  const int32_t n = p->usedBlocks;
  if (n >= int32_t(kBlockCount) || n < 0) return 0;
  uint32_t address = p->blockTable[n];
  SparkBlock* b = ctx.memory->View<SparkBlock>(address);
  b->tableIndex = n;
  b->count = 0;
  if (b->owner != 0) EmitterRefClear(ctx, address + offsetof(SparkBlock, owner));
  ctx.memory->View<SparkBlock>(address)->owner = 0;
  Pool(ctx, pool)->usedBlocks = n + 1;
  return address;
}

void GiveBackSparkBlock(rex::PPCContext& ctx, uint32_t pool, uint32_t block) {
  const rex::Memory& m = *ctx.memory;
  ParticleSystem* p = Pool(ctx, pool);
  SwapOut(m, p->blockTable, p->usedBlocks, block, &SparkBlock::tableIndex);
  // An emitter adds sparks to its current block first, so it must forget a block that is no longer
  // in use; a different current block is kept.
  if (uint32_t owner = m.View<SparkBlock>(block)->owner; owner != 0) {
    Emitter* e = m.View<Emitter>(owner);
    if (e->currentBlock == block) e->currentBlock = 0;
  }
}

uint32_t TakeActiveEmitter(rex::PPCContext& ctx, uint32_t pool) {
  ParticleSystem* p = Pool(ctx, pool);
  const int32_t n = p->activeEmitters;
  if (n >= int32_t(kActiveEmitterCount) || n < 0) return 0;
  uint32_t address = p->activeEmitterTable[n];
  ActiveEmitter* r = ctx.memory->View<ActiveEmitter>(address);
  ClearRecord(ctx, r);
  r->sparkColour = 0xFFFFFFFFu;
  r->poolIndex = n;
  if (r->emitter != 0) EmitterRefClear(ctx, address + offsetof(ActiveEmitter, emitter));
  r = ctx.memory->View<ActiveEmitter>(address);
  r->emitter = 0;
  r->finished = 0;
  r->emitMode = 0;
  Pool(ctx, pool)->activeEmitters = n + 1;
  return address;
}

void GiveBackActiveEmitter(rex::PPCContext& ctx, uint32_t pool, uint32_t record) {
  ParticleSystem* p = Pool(ctx, pool);
  SwapOut(*ctx.memory, p->activeEmitterTable, p->activeEmitters, record, &ActiveEmitter::poolIndex);
}

void ResetParticleSystem(rex::PPCContext& ctx, uint32_t pool, float clock) {
  const rex::Memory& m = *ctx.memory;
  ParticleSystem* p = Pool(ctx, pool);
  p->previousClock = clock;
  p->timeScale = image::Read(m, image::kConstOne);
  p->liveSparks = 0;
  p->unused10264 = 0;
  const uint32_t blocks = p->blockArray;
  for (uint32_t i = 0; i < kBlockCount; ++i) {
    uint32_t block = blocks + i * sizeof(SparkBlock);
    // Rewriting the table in array order undoes earlier swaps; the blocks' own tableIndex fields
    // stay stale until a take sets them.
    Pool(ctx, pool)->blockTable[i] = block;
    uint32_t slot = block + offsetof(SparkBlock, owner);
    if (m.Read<uint32_t>(slot) != 0) EmitterRefClear(ctx, slot);
    m.Write<uint32_t>(slot, 0);
  }
  Pool(ctx, pool)->usedBlocks = 0;
  const uint32_t records = Pool(ctx, pool)->activeEmitterArray;
  for (uint32_t i = 0; i < kActiveEmitterCount; ++i) {
    uint32_t record = records + i * sizeof(ActiveEmitter);
    Pool(ctx, pool)->activeEmitterTable[i] = record;
    uint32_t slot = record + offsetof(ActiveEmitter, emitter);
    if (m.Read<uint32_t>(slot) != 0) EmitterRefClear(ctx, slot);
    m.Write<uint32_t>(slot, 0);
  }
  Pool(ctx, pool)->activeEmitters = 0;
}

int32_t ParticleCurrentBufferA(rex::PPCContext& ctx, uint32_t pool) {
  const ParticleSystem* p = Pool(ctx, pool);
  // The unsigned cast before the modulo keeps the index within 0 to 2 even for a negative
  // currentBuffer.
  return p->bufferVertexCounts[uint32_t(int32_t(p->currentBuffer)) % 3u];
}

uint32_t ParticleCurrentBufferB(rex::PPCContext& ctx, uint32_t pool) {
  const ParticleSystem* p = Pool(ctx, pool);
  return p->vertexBuffers[uint32_t(int32_t(p->currentBuffer)) % 3u];
}

// Makes no range check: index 2 gives the array's address plus 24 whatever the point count.
uint32_t VertexSlotAt(rex::PPCContext& ctx, uint32_t record, int32_t index) {
  return ctx.memory->Read<uint32_t>(record + kModelPoints) + uint32_t(index) * 12u;
}

void ParticleBuffersRotate(rex::PPCContext& ctx, uint32_t pool) {
  ParticleSystem* p = Pool(ctx, pool);
  const int32_t live = p->liveSparks;
  // The jobs fill the buffer after the current one, so the index moves on only when there are live
  // sparks. Without any it stays and the count below becomes 0, which leaves nothing to draw.
  if (live > 0) p->currentBuffer = int32_t(NextBufferIndex(*p));
  // 100 live sparks give 400 vertices. The cap of 70,000 gives 280,000, and at 28 bytes each that
  // is exactly the 7,840,000 bytes of a buffer.
  p->bufferVertexCounts[uint32_t(int32_t(p->currentBuffer)) % 3u] = 4 * std::clamp(live, 0, kSparkCap);
}

void ParticleFrameViewSet(rex::PPCContext& ctx, uint32_t frame, uint32_t payload) {
  const rex::Memory& m = *ctx.memory;
  uint8_t bytes[kFrameRecordBytes];
  // The payload is read whole before the first write, so the two ranges may overlap.
  m.ReadBytes(payload, bytes, kFrameRecordBytes);
  m.WriteBytes(frame, bytes, kFrameRecordBytes);
}

bool BlockOwnedBy(const ParticleSystem& p, const SparkBlock& block, uint32_t block_address, uint32_t emitter) {
  // A freed block keeps its owner and tableIndex, so both must be checked against the table: after
  // a swap its old position holds another block, and if it was the last one its position is no
  // longer below usedBlocks.
  const int32_t position = block.tableIndex;
  return block.owner == emitter && position >= 0 && position < p.usedBlocks &&
         p.blockTable[position] == block_address;
}

}  // namespace zt::guest::fireworks
