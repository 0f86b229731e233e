#pragma once
// The console's effect library as the game uses it: an effect made from a
// compiled effect in memory, parameters and techniques looked up by name.
// Nothing of the game reads an effect's contents, so an effect is a small
// record and its handles are opaque numbers, distinct for every lookup.
#include <cstdint>

namespace rex {
struct PPCContext;
}

namespace zt::console {

inline constexpr uint32_t kEffectMagic = 0x46584546;  // "FXEF"
inline constexpr uint32_t kFxFailed = 0x80004005;

// Makes an effect of the compiled effect at `buffer` (the library keeps no
// pointer to it) into the word at `effect_out`; 0, or kFxFailed without a
// buffer (the word is not written).
uint32_t FxCreateEffect(rex::PPCContext& ctx, uint32_t device, uint32_t buffer, uint32_t flags, uint32_t effect_out);
void FxReleaseEffect(rex::PPCContext& ctx, uint32_t effect, uint32_t device);
// A handle for the named parameter or technique; 0 for no effect or no name.
uint32_t FxGetParameterByName(rex::PPCContext& ctx, uint32_t effect, uint32_t parent, uint32_t name);
uint32_t FxGetTechniqueByName(rex::PPCContext& ctx, uint32_t effect, uint32_t name);

}  // namespace zt::console
