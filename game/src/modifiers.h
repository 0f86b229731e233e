#pragma once
// Play modifiers: scroll speed, arrow projection and lanes, No Background.
// The interface frame's step that hides the city and runs the per-frame
// work of autoplay, city lighting and the game volume.
#include <cstdint>

namespace ztr {

// The step at the end of every interface frame, with the console memory
// base, on the game's main thread.
void UpdateNoBackground(uint8_t* base);

// The game's own projection of an arrow's world point (three floats) to
// clip space (x, y, z, w), which teaches the arrow code the game's matrix
// order.
void NoteArrowProjection(const float world[3], const float projected[4]);

// Follows the interface scripts the game loads (null does nothing): the
// in-song screens set the in-song flag, the after-song ones clear it.
void ModifiersNoteUiScript(const char* name);

}  // namespace ztr
