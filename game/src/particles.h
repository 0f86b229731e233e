#pragma once
// Particle density: applied to the game's firework settings every frame.
#include <cstdint>

namespace ztr {

// Called by the frame update every frame, before ApplyAspect. Its first
// step notes that the game is running (the start-up marker goes).
void ApplyParticleQuality(uint8_t* base);

}  // namespace ztr
