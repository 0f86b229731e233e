/*
 * Carries particle commands to the worker as records of a tag word, a byte-count word and a
 * payload rounded up to whole words. CommandRingPush writes a record and then moves the write
 * index; RunNextParticleCommand runs one record's handler against the particle pool and then moves
 * the read index. Equal indexes mean an empty ring, so a push never lets the write index catch up
 * with the read index from behind. Queued emitters travel as bare addresses, without a reference.
 */
#include "game/guest/fireworks/command_ring.h"

#include "game/guest/core/game.h"
#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/fireworks/spark_records.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::fireworks {
namespace {

uint32_t Word(const rex::Memory& m, uint32_t ring, uint32_t index) { return m.Read<uint32_t>(ring + 4 * index); }

void StartEmitter(rex::PPCContext& ctx, uint32_t pool, uint32_t payload) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t emitter = m.View<StartEmitterCommand>(payload)->emitter;
  uint32_t record = TakeActiveEmitter(ctx, pool);
  if (record == 0) {
    ReleaseUnheldEmitter(ctx, emitter);
    return;
  }
  const StartEmitterCommand* c = m.View<StartEmitterCommand>(payload);
  ActiveEmitter* a = m.View<ActiveEmitter>(record);
  for (int lane = 0; lane < 4; ++lane) {
    a->emitPosition.v[lane] = float(c->emitPosition[lane]);
    a->emitVelocity.v[lane] = float(c->emitVelocity[lane]);
  }
  a->sparkColour = uint32_t(c->sparkColour);
  a->runDuration = float(c->runDuration);
  a->emitMode = int32_t(c->emitMode);
  // The temporary slot takes one reference and the record's slot a second; clearing the temporary
  // leaves the record as holder. A fresh emitter's count goes 0, 1, 2, 1.
  rex::StackRecord<be<uint32_t>> slot(ctx);
  EmitterRefInit(ctx, slot.address(), emitter);
  EmitterBlockUnlink(ctx, record + offsetof(ActiveEmitter, emitter), slot.address());
  EmitterRefClear(ctx, slot.address());
}

void ResetParticles(rex::PPCContext& ctx, uint32_t pool, uint32_t payload) {
  const rex::Memory& m = *ctx.memory;
  const ResetParticlesCommand c = *m.View<ResetParticlesCommand>(payload);
  ResetParticleSystem(ctx, pool, c.clock);
  const float scale = c.timeScale;
  // Written after the reset so that the command's scale is the one that stands; a scale below the
  // cleared-field float is not stored.
  if (!(scale < image::Read(m, image::kClearedFieldFloat))) m.View<ParticleSystem>(pool)->timeScale = scale;
}

void SetParticleFrame(rex::PPCContext& ctx, uint32_t pool, uint32_t payload) {
  // The payload lies in the ring itself and stays intact only until the read index moves past its
  // record.
  ParticleFrameViewSet(ctx, pool + kFrameRecordOffset, payload);
}

}  // namespace

uint32_t CommandRingPush(rex::PPCContext& ctx, uint32_t ring, uint32_t tag, uint32_t data, uint32_t byte_count) {
  const rex::Memory& m = *ctx.memory;
  // Computed in 64 bits because a byte count near 2^32 would wrap to a tiny need. A 48-byte
  // payload needs 12 + 2 = 14 words.
  const uint64_t need64 = (uint64_t(byte_count) + 3) / 4 + 2;
  if (need64 > kCommandRingWords) return 0;
  const uint32_t need = uint32_t(need64);
  const uint32_t r = m.AtomicLoad32(ring + kRingReadIndex);
  uint32_t p = m.AtomicLoad32(ring + kRingWriteIndex);
  if (r > p) {
    // An exact fit is refused too, because it would put the write index on the read index and make
    // a full ring look empty.
    if (need >= r - p) return 0;
  } else if (need > kCommandRingWords - p) {
    // A record is not split across the end: the marker sends the reader to word 0. With p at
    // kCommandRingWords no word is left for a marker, and the reader wraps on the index alone.
    if (p != kCommandRingWords) m.Write<uint32_t>(ring + 4 * p, kRingWrapMarker);
    p = 0;
    if (need >= r) return 0;
  }
  m.Write<uint32_t>(ring + 4 * p, tag);
  m.Write<uint32_t>(ring + 4 * (p + 1), byte_count);
  if (byte_count != 0) {
    const uint8_t* from = m.Translate(data, byte_count);
    m.WriteBytes(ring + 4 * (p + 2), from, byte_count);
  }
  m.AtomicStore32(ring + kRingWriteIndex, p + need);
  return 1;
}

int32_t RunNextParticleCommand(rex::PPCContext& ctx, uint32_t ring) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t r = m.AtomicLoad32(ring + kRingReadIndex);
  const uint32_t w = m.AtomicLoad32(ring + kRingWriteIndex);
  if (r == w) return 0;
  const uint32_t t = (r >= kCommandRingWords || Word(m, ring, r) == kRingWrapMarker) ? 0 : r;
  const uint32_t tag = Word(m, ring, t);
  const uint32_t byte_count = Word(m, ring, t + 1);
  const uint32_t payload = ring + 4 * (t + 2);
  const uint32_t next = t + 2 + (byte_count + 3) / 4;
  const uint32_t pool = m.View<core::Game>(image::Read(image::kGame))->particleSystem;
  switch (tag) {
    case kCommandAddEmitterRecord:
      StartEmitter(ctx, pool, payload);
      break;
    case kCommandResetParticles:
      ResetParticles(ctx, pool, payload);
      break;
    case kCommandFrameView:
      SetParticleFrame(ctx, pool, payload);
      break;
    default:
      break;
  }
  // Unsigned arithmetic covers the wrap: from r = 16000 to next = 14 the sum lands on 14. Unknown
  // tags get here as well and are skipped by their length.
  m.AtomicAdd32(ring + kRingReadIndex, next - r);
  return 1;
}

uint32_t PushStartEmitter(rex::PPCContext& ctx, uint32_t ring, uint32_t command) {
  uint32_t queued = CommandRingPush(ctx, ring, kCommandAddEmitterRecord, command, sizeof(StartEmitterCommand));
  if (queued == 0) ReleaseUnheldEmitter(ctx, ctx.memory->View<StartEmitterCommand>(command)->emitter);
  return queued;
}

}  // namespace zt::guest::fireworks
