/*
 * Turns the music stream's loop points from sample counts into seconds and a player slot's speed
 * into a stepped multiplier. The time functions share one stream record and give the rest value
 * while it is not loaded.
 */
#include "game/guest/gameplay/music_loop.h"

#include "game/guest/gameplay/play_records.h"

namespace zt::guest::gameplay {
namespace {

// Counts are read as unsigned; above 16777216 a float can no longer hold each one exactly.
float Samples(const rex::Memory& m, uint32_t stream, uint32_t offset) { return float(m.Read<uint32_t>(stream + offset)); }

// A loop point in seconds; the rest value when no song is loaded.
float PointSeconds(rex::PPCContext& ctx, uint32_t stream, uint32_t offset) {
  const rex::Memory& m = *ctx.memory;
  if (m.Read<uint8_t>(stream + kStreamLoaded) == 0) return Rest(m);
  // A point at sample 96000 with a rate of 48000 gives 2 seconds.
  return Samples(m, stream, offset) / Samples(m, stream, kStreamSampleRate);
}

}  // namespace

float MusicLoopStartSeconds(rex::PPCContext& ctx, uint32_t stream) { return PointSeconds(ctx, stream, kStreamLoopStart); }

float MusicLoopLengthSeconds(rex::PPCContext& ctx, uint32_t stream) {
  const rex::Memory& m = *ctx.memory;
  if (m.Read<uint8_t>(stream + kStreamLoaded) == 0) return Rest(m);
  // Both points become floats before the subtraction, so an end before the start gives a negative
  // length and not a huge wrapped one.
  float length = Samples(m, stream, kStreamLoopEnd) - Samples(m, stream, kStreamLoopStart);
  return length / Samples(m, stream, kStreamSampleRate);
}

float MusicLoopEndSeconds(rex::PPCContext& ctx, uint32_t stream) { return PointSeconds(ctx, stream, kStreamLoopEnd); }

float SpeedMultiplierValue(rex::PPCContext& ctx, uint32_t slot) {
  const rex::Memory& m = *ctx.memory;
  const core::PlayerSlot* s = m.View<core::PlayerSlot>(slot);
  // With the option set, the speed does not matter and the factor is fixed.
  if (s->option != 0) return image::Read(m, image::kPlayK099C);
  const float v = s->speedValue;
  // The comparisons are strict, so a speed equal to a mark goes on to the next test.
  if (v < image::Read(m, image::kPlayK071C)) return One(m);
  if (v < image::Read(m, image::kFlashDecayFactor)) return image::Read(m, image::kPlayK06EC);
  if (v < image::Read(m, image::kPlayK08B0)) return image::Read(m, image::kPlayK06E0);
  return image::Read(m, image::kPlayK0998);
}

}  // namespace zt::guest::gameplay
