/*
 * Puts the music stream's functions and the effect slots' functions into one function table with a
 * single call.
 */
#include "game/guest/sound/music_stream_setup.h"

#include "game/guest/sound/effect_slots.h"
#include "game/guest/sound/music_stream.h"

namespace zt::guest::sound {

void RegisterMusicStreamSetupFunctions(rex::FunctionTable& table) {
  RegisterMusicStreamFunctions(table);
  RegisterEffectSlotFunctions(table);
}

}  // namespace zt::guest::sound
