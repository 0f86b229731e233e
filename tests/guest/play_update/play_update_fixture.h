#pragma once
// A console for the play update: the end of play's console with recorders
// in place of the song timing (answering the frame step), the music
// stream's controls, the camera paths (camera at the origin, target 10
// units along z), the camera and scene updates, the play frame step and the
// timers.
#include <cstdint>
#include <vector>

#include "game/guest/gameplay/controllers.h"
#include "tests/guest/end_of_play/end_of_play_fixture.h"

namespace zt::guest::testing {

class PlayUpdateTest : public EndOfPlayTest {
 protected:
  PlayUpdateTest();

  gameplay::ControllerRecord* Pad(uint32_t c) const { return memory().View<gameplay::ControllerRecord>(Controller(c)); }
  // A count-in cue with a voice whose query answers `count_in_samples`.
  void GiveCountInCue();

  float step = 1.0f / 60.0f;
  uint32_t count_in_samples = 0;
  std::vector<float> pitches;          // MusicStreamSetPitch
  std::vector<float> effect_values;    // MusicStreamSetEffectParameter
  std::vector<uint32_t> path_clamps;   // EvaluatePath's clamp argument
  std::vector<float> play_frame_times;  // UpdatePlayFrame's song time
};

}  // namespace zt::guest::testing
