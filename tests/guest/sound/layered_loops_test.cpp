// The layered loops: selection and its neighbours, the fused fade, the
// automatic switch against the game's random steps, Start, Stop and
// Start again.
#include "game/guest/sound/layered_loops.h"

#include <cmath>

#include "game/guest/core/game.h"
#include "game/guest/sound/sound_cues.h"
#include "tests/guest/sound/sound_fixture.h"

namespace zt::guest::testing {
namespace {

using sound::LayeredLoops;

// Checks a set of ten looping sounds held in one guest memory block: selecting a loop, moving the
// levels towards their targets, switching by random draw, and taking and giving back voices. The
// fixture starts the engine and fills the bank slots before LayeredLoopsInit builds the block.
// Tests then either write the mode and levels straight into the block or go through Start, and
// read the outcome back through View. The random seed and the play clock live outside the block,
// in the game's own memory.
class LayeredLoopsTest : public SoundTest {
 protected:
  LayeredLoopsTest() {
    StartEngine();
    memory().Write<float>(game() + core::kGamePauseFade, 1.0f);
    WriteSound("loop.wav", tools::WriteWaveFile({.samples = tools::SquareTone(512, 32, 1000)}));
    const uint32_t bank = sound::GetSoundBank(ctx(), GuestString("loop.wav"));
    // The same loaded bank goes into these 85 slots, so it does not matter which of them a loop
    // takes its sound from.
    for (uint32_t i = 0; i < 85; ++i) memory().View<core::Game>(game())->soundBanks[i] = bank;
    loops_ = Block(sizeof(LayeredLoops));
    sound::LayeredLoopsInit(ctx(), loops_);
  }
  LayeredLoops* View() { return memory().View<LayeredLoops>(loops_); }
  uint32_t loops_ = 0;
};

TEST_F(LayeredLoopsTest, SelectionTakesNModTenAndTargetsTheNeighbours) {
  // The remainder has to be unsigned: 0xFFFFFFFF is 4294967295, which leaves 5, whereas read as a
  // signed -1 it would leave -1.
  for (auto [n, s] : {std::pair<uint32_t, int32_t>{23, 3}, {65535, 5}, {0xFFFFFFFF, 5}}) {
    sound::LayeredLoopsSelect(ctx(), loops_, n);
    EXPECT_EQ(View()->selected, s) << n;
  }
  View()->mode = sound::kLoopModeScripted;
  const float neighbour = image::Read(memory(), image::kLoopNeighbourLevelScripted);
  // Neighbours wrap around the ring of ten, so loop 0 has 1 and 9 beside it and loop 9 has 0 and
  // 8. The targets are read after an update.
  for (auto [s, a, b] : {std::tuple{0, 1, 9}, std::tuple{9, 0, 8}}) {
    sound::LayeredLoopsSelect(ctx(), loops_, uint32_t(s));
    sound::LayeredLoopsUpdate(ctx(), loops_);
    for (int i = 0; i < 10; ++i) {
      const float want = i == s ? 1.0f : (i == a || i == b) ? neighbour : 0.0f;
      EXPECT_EQ(View()->targets[i], want) << "selected " << s << ", loop " << i;
    }
  }
}

TEST_F(LayeredLoopsTest, TheFadeIsOneFusedStepPerFrame) {
  View()->mode = sound::kLoopModeScripted;
  View()->levels[4] = 0.3f;
  sound::LayeredLoopsSelect(ctx(), loops_, 4);
  const float r = image::Read(memory(), image::kLoopFadeRetentionScripted);
  // The old level's product is rounded first and the target's share is then fused onto it. The
  // comparison is exact, so fusing the other product could already differ in the last bit.
  const float expected = std::fma(1.0f - r, 1.0f, 0.3f * r);
  sound::LayeredLoopsUpdate(ctx(), loops_);
  EXPECT_EQ(View()->levels[4], expected);
}

TEST_F(LayeredLoopsTest, TheAutomaticSwitchDrawsAnotherLoopFromTheGamesRandomSteps) {
  View()->mode = sound::kLoopModeAutomatic;
  // The image value is the address of the seed word, not the seed.
  const uint32_t seed = image::Read(image::kGameRandomSeed);
  memory().Write<uint32_t>(seed, 12345);
  memory().Write<float>(game() + core::kGamePlayClock, 100.0f);
  sound::LayeredLoopsUpdate(ctx(), loops_);
  // The same draws by hand.
  uint32_t x = 12345;
  int32_t pick = 0;
  // A draw of 0 is thrown away and the generator stepped again, so the seed check below also
  // confirms the number of draws. The step wraps at 32 bits: the first one turns 12345 into
  // 3861190636.
  do {
    x = (x + 99923u) * 72649u;
    pick = int32_t(float(float(x) * image::Read(memory(), image::kLoopPickScale)));
  } while (pick == 0);
  EXPECT_EQ(View()->selected, pick);
  EXPECT_EQ(memory().Read<uint32_t>(seed), x);
  EXPECT_EQ(View()->timer, 0.0f);
  // The largest draw still maps inside 0..9.
  EXPECT_LT(int32_t(float(float(0xFFFFFFFFu) * image::Read(memory(), image::kLoopPickScale))), 10);
}

TEST_F(LayeredLoopsTest, StopReleasesTheVoicesAndStartPlaysThemAgain) {
  sound::LayeredLoopsStart(ctx(), loops_, sound::kLoopModeScripted);
  for (uint32_t i = 0; i < 10; ++i) {
    ASSERT_NE(View()->cues[i], 0u);
    EXPECT_NE(memory().View<sound::SoundCue>(View()->cues[i])->voice, 0u) << i;
  }
  sound::LayeredLoopsStop(ctx(), loops_);
  // Stop clears the voices but leaves the cue addresses in the block, which lets Start play the
  // same cues again.
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(memory().View<sound::SoundCue>(View()->cues[i])->voice, 0u);
  const uint32_t first = View()->cues[0];
  sound::LayeredLoopsStart(ctx(), loops_, sound::kLoopModeAutomatic);
  EXPECT_EQ(View()->cues[0], first) << "the same cues play again";
  EXPECT_EQ(View()->mode, sound::kLoopModeAutomatic);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_NE(memory().View<sound::SoundCue>(View()->cues[i])->voice, 0u);
}

}  // namespace
}  // namespace zt::guest::testing
