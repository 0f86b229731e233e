#pragma once
// A console for the end of play: gameplay's console with the current song
// "Bolero" in the catalogue (row 4), and recorders in place of the
// controllers, the player slots' option calls, the music stream, the
// interface queue and the performance counter.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/guest/core/game.h"
#include "game/guest/core/progress.h"
#include "tests/guest/gameplay/play_fixture.h"

namespace zt::guest::testing {

class EndOfPlayTest : public PlayTest {
 protected:
  EndOfPlayTest();

  core::Game* G() const { return memory().View<core::Game>(game()); }
  core::ProgressRecord* Progress(uint32_t i = 0) const {
    return memory().View<core::ProgressRecord>(core::ProgressRecordAddress(i));
  }
  uint32_t Controller(uint32_t c) const { return game() + offsetof(core::Game, controllers) + 152 * c; }
  template <typename T>
  T SetupAt(uint32_t offset) const {
    return memory().Read<T>(setup() + offset);
  }
  template <typename T>
  void SetSetupAt(uint32_t offset, T v) const {
    memory().Write<T>(setup() + offset, v);
  }
  // The recorded calls without the debug print and the track look-ups.
  std::vector<std::string> Calls() const;
  // The names of the queued interface events, in order.
  std::vector<std::string> events;
  // (controller record, control kind) pairs that went down in this frame.
  std::set<std::pair<uint32_t, uint32_t>> pressed;
  uint32_t at_end = 0;
  bool known_song = true;
  uint32_t track = 0;
};

}  // namespace zt::guest::testing
