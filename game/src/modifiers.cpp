/*
 * Runs the work at the end of an interface frame: it reads from console memory whether a song is
 * running, passes that to autoplay, then updates the game volume.
 */
#include "game/src/modifiers.h"

#include "game/guest/core/game_setup.h"
#include "game/guest/image_data.h"
#include "game/src/autoplay.h"
#include "game/src/settings.h"
#include "runtime/rex/memory/memory.h"

namespace ztr {
namespace image = zt::guest::image;

namespace {

// A song runs while the set-up's play state is 1 or 4.
bool SongRunning(uint8_t* base) {
  // Without a memory base no song counts as running; the frame's other work still goes on.
  if (base == nullptr) return false;
  const auto* setup =
      reinterpret_cast<const zt::guest::core::GameSetup*>(rex::HostAddress(base, image::Read(image::kGameSetup)));
  const uint32_t state = setup->playState;
  return state == 1 || state == 4;
}

}  // namespace

void UpdateNoBackground(uint8_t* base) {
  const bool running = SongRunning(base);
  AutoplayUpdate(base, running);
  UpdateGameVolume();
}

void NoteArrowProjection(const float*, const float*) {}

void ModifiersNoteUiScript(const char*) {}

}  // namespace ztr
