#pragma once
// Particle density: each firework section's spark count is scaled as the
// game reads its settings and rewritten whenever the density changes; the
// live sparks stay under a cap; the spark pool's use is logged.
#include <cstdint>
#include <vector>

namespace rex {
struct PPCContext;
}

namespace ztr {

// Called by the frame update every frame, before ApplyAspect. Its first
// step notes that the game is running (the start-up marker goes).
void ApplyParticleQuality(uint8_t* base);

// The density in force: 0 when particle_quality is 0 or less, else the
// setting clamped to 0.25..5.
double ParticleDensity();
// n x density rounded (halves away from zero), kept within 1..20000.
uint32_t ScaledSparkCount(uint32_t count, double density);

// The hook in the settings parser (r3 the count, r25 its word) and the two
// emitter overrides (r3 the particle system, r4 the emitter).
void ZtrSparkCountHook(rex::PPCContext& ctx, uint8_t* base);
void SparkEmitterOverrideA(rex::PPCContext& ctx, uint8_t* base);
void SparkEmitterOverrideB(rex::PPCContext& ctx, uint8_t* base);

namespace internal {
struct SparkCountRecordView {
  uint32_t address, read, applied;
};
// The remembered count words, in order.
std::vector<SparkCountRecordView> SparkCountRecords();
// Puts the module's state back as at process start (flags untouched).
void ResetParticleState();
}  // namespace internal

}  // namespace ztr
