#pragma once
// Autoplay: the game plays itself. The shell asks whether it was used in
// the current song before it records a score or awards achievements.
#include <cstdint>

namespace ztr {

// True when autoplay was on at any moment of the current song.
bool AutoplayUsedInSong();

// The flag autoplay.
bool IsAutoplayOn();

// The per-frame step, once per interface frame, with whether a song runs.
void AutoplayUpdate(uint8_t* base, bool in_song);

// The heads-up display saw the rocket's arrow, due at `due_time` seconds.
void AutoplayNoteArrow(uint8_t* base, uint32_t rocket, double due_time);

// Judging's questions: whether autoplay pressed for the rocket, and the
// count of a judged press.
bool AutoplayPlannedPress(uint32_t rocket);
void AutoplayNoteJudged(uint32_t rocket);

// Follows the interface scripts the game loads (null does nothing).
void AutoplayNoteUiScript(const char* name);

namespace internal {
void SetAutoplayUsedInSong(bool used);
}  // namespace internal

}  // namespace ztr
