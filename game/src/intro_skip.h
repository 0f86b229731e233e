#pragma once
// Fast-forwards the start-up logo and legal screens: until the game asks for
// its title screen (or 45 s after the first interface frame) every frame's
// time step is taken sixteen times, at most half a second.

namespace ztr {

// True until the intro phase has ended.
bool IntroPhaseActive();

namespace internal {
// A fresh intro phase (tests).
void ResetIntroSkip();
}  // namespace internal

}  // namespace ztr
