#pragma once
// City lighting and water glow: the strengths are settings handed to the
// graphics layer whenever they change; three development probes log the
// game's bursts, its spark emitters and one frame of draws.
#include <cstdint>

namespace rex {
struct PPCContext;
}

namespace ztr {

// Once per interface frame on the game's main thread.
void CityLightProbeUpdate(bool song_running);
// After every run of a spark emitter, on the particle worker.
void CityLightProbeEmit(uint8_t* base, uint32_t emitter);
// In place of the game's burst dispatcher: logs, then runs it unchanged.
void FireworkBurstOverride(rex::PPCContext& ctx, uint8_t* base);

namespace internal {
// Puts the module's state back as at process start (flags untouched).
void ResetCityLightingState();
}  // namespace internal

}  // namespace ztr
