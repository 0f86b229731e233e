// The play fader's curves and steps, the layered loops, and the game's
// short sounds with their volume rule.
#include <cmath>
#include <limits>
#include <vector>

#include "game/guest/core/progress.h"
#include "game/guest/gameplay/game_sounds.h"
#include "game/guest/gameplay/music_loop.h"
#include "game/guest/gameplay/play_fader.h"
#include "tests/guest/gameplay/play_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

// Replaces the guest function that starts a cue with a recorder, so each test checks which sound
// bank was asked for, with what arguments, and what volume was left in the cue. The tests read the
// fader and cues straight from guest memory, so the state they see is the state the game code
// wrote.
class FaderSoundsTest : public PlayTest {
 protected:
  // The fader under test is the block embedded in the game object at `timers`, not a separate
  // allocation, so functions given the game and functions given the fader work on the same memory.
  FaderSoundsTest() : fader(game() + offsetof(core::Game, timers)) {
    Record(image::kPlaySoundCueEntry, [this](rex::PPCContext& c) {
      // The entry is read out of the cue at call time. Cues are reused with other entries later,
      // so reading it from the cue afterwards would give only the latest one.
      uint32_t cue = uint32_t(c.r[3]);
      played.push_back({cue, memory().Read<uint32_t>(cue + kSoundCueEntry), uint32_t(c.r[4]), uint32_t(c.r[5]),
                        uint32_t(c.r[6]), uint32_t(c.r[7]), uint32_t(c.r[8])});
    });
    // Bank n holds 0x1000 + n, so a recorded entry names its bank: 0x1003 is bank 3.
    for (uint32_t n = 0; n < 85; ++n) memory().View<core::Game>(game())->soundBanks[n] = 0x1000 + n;
    // Record 0's volume of 0.5 is the profile factor behind the 0.5 in the volumes expected below.
    memory().Write<float>(core::ProgressRecordAddress(0) + offsetof(core::ProgressRecord, saved.volumes), 0.5f);
    InitPlayFaderBlock(ctx(), fader);
  }
  PlayFader* Fader() { return memory().View<PlayFader>(fader); }
  float Volume(uint32_t cue) { return F(cue + kSoundCueVolume); }

  // One recorded start: the cue's address, its entry at that moment, and the call's registers r4
  // to r8 as p1 to p5.
  struct Played {
    uint32_t cue, entry, p1, p2, p3, p4, p5;
  };
  uint32_t fader;
  std::vector<Played> played;
};

TEST_F(FaderSoundsTest, LinearCurvesHoldTheirEndsAndInterpolateBetween) {
  uint32_t keys = Block(16), values = Block(16);
  const float k[] = {0.0f, 0.25f, 0.75f, 1.0f}, v[] = {0.0f, 1.0f, 1.0f, 3.0f};
  for (uint32_t i = 0; i < 4; ++i) {
    memory().Write<float>(keys + 4 * i, k[i]);
    memory().Write<float>(values + 4 * i, v[i]);
  }
  struct Case {
    float x, value;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Outside the keys the end values hold. 0.125 is halfway from 0 to 0.25, giving 0.5; 0.875 is
  // halfway from 0.75 to 1, giving 1 + 0.5 x 2 = 2. NaN answers the first value.
  for (Case c : {Case{-1, 0}, Case{0, 0}, Case{0.125f, 0.5f}, Case{0.5f, 1}, Case{0.875f, 2}, Case{1, 3},
                 Case{2, 3}, Case{nan, 0}}) {
    EXPECT_EQ(EvaluateLinearCurve(ctx(), c.x, keys, values, 4), c.value) << c.x;
  }
  EXPECT_EQ(EvaluateLinearCurve(ctx(), 0.9f, keys, values, 1), 0.0f);  // one point: its value
}

TEST_F(FaderSoundsTest, ThePositionFollowsTheRelaxingTargetAndTheLevelRises) {
  Fader()->target = 1.0f;
  Fader()->position = 0.0f;
  UpdateTimers(ctx(), fader, 0.0f);  // a step of 0 moves neither
  EXPECT_EQ(Fader()->target, 1.0f);
  EXPECT_EQ(Fader()->position, 0.0f);
  EXPECT_FLOAT_EQ(Fader()->level, 0.05f);  // the level fade runs every call
  for (int i = 0; i < 200; ++i) UpdateTimers(ctx(), fader, 0.1f);
  EXPECT_NEAR(Fader()->target, 0.5f, 1e-4);
  EXPECT_NEAR(Fader()->position, 0.5f, 1e-3);
  EXPECT_NEAR(Fader()->level, 1.0f, 1e-4);

  // Paused, the fixed frame step applies whatever the caller passes.
  memory().Write<float>(image::Read(image::kRefreshRate), 50.0f);
  Fader()->target = 1.0f;
  Setup()->pauseState = 1;
  UpdateTimers(ctx(), fader, 0.0f);
  // At 50 Hz the fixed step is 0.02 s, so a = 0.2^0.02, about 0.968, and the target relaxes from 1
  // towards 0.5, to about 0.984. The 0 passed in would have left it at 1.
  const float a = float(std::pow(0.2, 0.02));
  EXPECT_FLOAT_EQ(Fader()->target, (1 - a) * 0.5f + a);
}

TEST_F(FaderSoundsTest, TheLoopsStartOnceAndTakeTheirCurveVolumes) {
  InitPlaySounds(ctx(), fader);
  ASSERT_EQ(played.size(), 5u);
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(played[i].entry, 0x1000 + 52 + i);
    EXPECT_EQ(Fader()->cue[i], played[i].cue);
    EXPECT_EQ(played[i].p1, 1u);
    EXPECT_EQ(played[i].p2, 0u);
  }
  // Loop 4 holds 0.95 everywhere: effect 1 x profile 0.5 x 0.95 x level 0.
  Fader()->level = 1.0f;
  // The level is already at its top, so the fade that runs in this call leaves it at 1 and the
  // product is 0.475.
  UpdateTimers(ctx(), fader, 0.0f);
  EXPECT_FLOAT_EQ(Volume(Fader()->cue[4]), 0.5f * 0.95f);
  // A second start restarts the same cues.
  played.clear();
  InitPlaySounds(ctx(), fader);
  EXPECT_EQ(played[0].cue, Fader()->cue[0]);
  // A loop whose cue was never made is left alone.
  Fader()->cue[2] = 0;
  UpdateTimers(ctx(), fader, 0.1f);
  EXPECT_EQ(Fader()->cue[2], 0u);
}

TEST_F(FaderSoundsTest, TheRoundRobinPlaysFiftyEightToFiftySevenInTurn) {
  // The set is banks 57 to 60. A fresh game begins at 58, and 60 is followed by 57.
  for (int i = 0; i < 4; ++i) PlayRoundRobinSoundForScript(ctx(), game());
  ASSERT_EQ(played.size(), 4u);
  EXPECT_EQ(played[0].entry, 0x1000u + 58);
  EXPECT_EQ(played[1].entry, 0x1000u + 59);
  EXPECT_EQ(played[2].entry, 0x1000u + 60);
  EXPECT_EQ(played[3].entry, 0x1000u + 57);
  EXPECT_EQ(Volume(played[0].cue), 0.5f);
  // Indices 2 and -1 both fall back to record 0, while 1 selects its own record.
  EXPECT_EQ(PlayerPlayRecord(ctx(), 0, 2), core::ProgressRecordAddress(0));
  EXPECT_EQ(PlayerPlayRecord(ctx(), 0, -1), core::ProgressRecordAddress(0));
  EXPECT_EQ(PlayerPlayRecord(ctx(), 0, 1), core::ProgressRecordAddress(1));
}

TEST_F(FaderSoundsTest, AVolumeOutsideTheRangeIsReportedAndNotApplied) {
  Record(image::kGameDebugPrint);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float volume;
    bool applied;
  };
  // A negative volume is still in range and is stored unchanged; NaN is the refused case. The
  // sound is started either way, so a refusal costs only the volume.
  for (Case c : {Case{0.5f, true}, Case{-0.5f, true}, Case{nan, false}}) {
    log.Clear();
    PlayGameSound(ctx(), game(), 3, c.volume, 1, 0, 1);
    const Played& p = played.back();
    EXPECT_EQ(p.entry, 0x1003u);
    EXPECT_EQ(p.p1, 0u);
    EXPECT_EQ(p.p2, 1u);
    EXPECT_EQ(p.p3, 1u);
    if (c.applied) {
      EXPECT_EQ(Volume(p.cue), c.volume);
    } else {
      EXPECT_EQ(Volume(p.cue), 1.0f);  // the cue's default
    }
    EXPECT_EQ(log.count("game debug print"), c.applied ? 0u : 1u);
  }
}

TEST_F(FaderSoundsTest, ScriptAndProfileSoundsReuseTheirSlotCues) {
  memory().Write<int32_t>(setup() + kSetupRating, 4);
  uint32_t first = PlayScriptSound(ctx(), game());
  EXPECT_EQ(played.back().entry, 0x1000u + 83);
  // Rating 4 picks bank 83 and 5 picks bank 82. Both go through one cue, whose entry is replaced
  // before it is started again.
  memory().Write<int32_t>(setup() + kSetupRating, 5);
  EXPECT_EQ(PlayScriptSound(ctx(), game()), first);
  EXPECT_EQ(played.back().entry, 0x1000u + 82);
  // A negative rating sides with the low ones; read as unsigned, -3 would be a huge number on the
  // side of 5.
  memory().Write<int32_t>(setup() + kSetupRating, -3);
  PlayScriptSound(ctx(), game());
  EXPECT_EQ(played.back().entry, 0x1000u + 83);
  uint32_t profile = PlayProfileSound(ctx(), game());
  EXPECT_EQ(PlayProfileSound(ctx(), game()), profile);
  EXPECT_EQ(memory().View<core::Game>(game())->soundWords[0], profile);
  EXPECT_EQ(played.back().entry, 0x1000u + 65);
  EXPECT_EQ(played.back().p4, 1u);
}

TEST_F(FaderSoundsTest, LoopSecondsAndSpeedFactors) {
  // Start, end and sample rate: 96000 / 48000 = 2 s, and (480000 - 96000) / 48000 = 8 s.
  SetLoop(96000, 480000, 48000);
  EXPECT_EQ(MusicLoopStartSeconds(ctx(), stream), 2.0f);
  EXPECT_EQ(MusicLoopLengthSeconds(ctx(), stream), 8.0f);
  // As floats the ends become 16777216 and 16777220, so the length is 4; subtracting the integers
  // first would give 2.
  SetLoop(16777217, 16777219, 1);  // rounded to single precision first
  EXPECT_EQ(MusicLoopLengthSeconds(ctx(), stream), 4.0f);
  // The loop points stay set, so the zeros below come from the loaded flag alone.
  memory().Write<uint8_t>(stream + kStreamLoaded, 0);
  EXPECT_EQ(MusicLoopStartSeconds(ctx(), stream), 0.0f);
  EXPECT_EQ(MusicLoopLengthSeconds(ctx(), stream), 0.0f);

  // This must be the guest address of `slots[0]`, since the cases write through the struct and the
  // call reads through the address.
  const uint32_t slot = setup() + 272;
  struct Case {
    float speed;
    uint8_t option;
    float factor;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The factor does not rise steadily with speed: 0.25 gives 2 but 0.9 gives 1.5. NaN ends in the
  // same case as 0.95, and option 1 turns the 1 that speed 0.1 gives into 4.
  for (Case c : {Case{0.1f, 0, 1.0f}, Case{0.25f, 0, 2.0f}, Case{0.9f, 0, 1.5f}, Case{0.95f, 0, 3.0f},
                 Case{nan, 0, 3.0f}, Case{0.1f, 1, 4.0f}}) {
    Setup()->slots[0].speedValue = c.speed;
    Setup()->slots[0].option = c.option;
    EXPECT_EQ(SpeedMultiplierValue(ctx(), slot), c.factor) << c.speed;
  }
}

}  // namespace
}  // namespace zt::guest::testing
