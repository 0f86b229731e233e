#pragma once
// Autoplay: the game plays itself. The shell asks whether it was used in
// the current song before it records a score or awards achievements.
namespace ztr {

// True when autoplay was on at any moment of the current song.
bool AutoplayUsedInSong();

namespace internal {
void SetAutoplayUsedInSong(bool used);
}  // namespace internal

}  // namespace ztr
