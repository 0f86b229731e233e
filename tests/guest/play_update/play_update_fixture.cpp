/*
 * Puts a play update on a console whose surroundings are recorders, so a test can read back what
 * the update asked for. The constructor installs them: some answer through registers or guest
 * memory, others append an argument to a vector member. They read members such as `step` when
 * called, so a test may change the answer between updates.
 */
#include "tests/guest/play_update/play_update_fixture.h"

#include "console/exports.h"
#include "game/guest/gameplay/song_state.h"

namespace zt::guest::testing {

PlayUpdateTest::PlayUpdateTest() {
  G()->textureHolder = Block(16);
  Record(image::kUpdateSongTiming, [this](rex::PPCContext& c) { c.f[1] = step; });
  Record(image::kMusicStreamSetVolumeEntry);
  Record(image::kMusicStreamSetPitchEntry, [this](rex::PPCContext& c) { pitches.push_back(float(c.f[1])); });
  Record(image::kMusicStreamSetEffectParameterEntry,
         [this](rex::PPCContext& c) { effect_values.push_back(float(c.f[1])); });
  Record(image::kMusicStreamPauseEntry);
  Record(image::kMusicStreamResumeEntry);
  Record(image::kEvaluatePath, [this](rex::PPCContext& c) {
    const uint32_t out = uint32_t(c.r[3]);
    // Any path other than `songPaths` counts as the target: the camera gets (0, 0, 0) and the
    // target (0, 0, 10), a distance of 10.
    const bool target = uint32_t(c.r[4]) != game() + offsetof(core::Game, songPaths);
    memory().Write<float>(out, 0.0f);
    memory().Write<float>(out + 4, 0.0f);
    memory().Write<float>(out + 8, target ? 10.0f : 0.0f);
    path_clamps.push_back(uint32_t(c.r[6]));
    c.r[3] = out;
  });
  RecordAll({&image::kAimAtPointEntry, &image::kFrameMoveLocalEntry, &image::kCameraShakeUpdateEntry,
             &image::kCameraUpdateEntry, &image::kCollectObjectSpritesEntry, &image::kRandomSpritesUpdateEntry,
             &image::kRandomSpritesFillEntry, &image::kFlashListUpdateEntry, &image::kUpdateTimersEntry,
             &image::kAdvanceClockEntry});
  Record(image::kUpdatePlayFrame, [this](rex::PPCContext& c) { play_frame_times.push_back(float(c.f[1])); });
  // No meter line is crossed unless a test moves the slots.
  for (auto& slot : Setup()->slots) slot.previousSpeedValue = float(slot.speedValue);
}

void PlayUpdateTest::GiveCountInCue() {
  const uint32_t cue = Block(236);
  // A nonzero first word gives the cue its voice; with zero there the query is not made.
  memory().Write<uint32_t>(cue, 0x1234);
  G()->soundWords[0] = cue;
  Record(console::addr::kAudVoiceQueryLocked, "AudVoiceQueryLocked", [this](rex::PPCContext& c) {
    // The answer goes through the pointer in r4, and r3 = 0 is the query's result.
    memory().Write<uint32_t>(uint32_t(c.r[4]), count_in_samples);
    c.r[3] = 0;
  });
}

}  // namespace zt::guest::testing
