#include "game/src/particles.h"

#include "game/src/settings.h"

namespace ztr {

void ApplyParticleQuality(uint8_t* /*base*/) { NoteGameRunning(); }

}  // namespace ztr
