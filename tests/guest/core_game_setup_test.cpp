// The set-up record: its construction, the per-player accessors, the slot
// resets, and the play reset that the gameplay runs on it.
#include <bit>

#include "game/guest/core/game_setup.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using core::GameSetup;
using core::PlayerSlot;

// Checks a set-up record in guest memory after its construction, through its per-player accessors,
// and after the slot and play resets. The fixture lays a different speed value for levels 0, 1 and
// 2 and for variant 3, so a result such as 2.5 tells which word was read. Tests write fields
// through host views, then pass the guest address of the same bytes to the code under test. Cue
// releases go to the call log, where their order can be compared.
class GameSetupTest : public CoreTest {
 protected:
  GameSetupTest() {
    image::Lay(memory(), image::kLevelSpeedValue0, 0.75f);
    image::Lay(memory(), image::kLevelSpeedValue1, 1.25f);
    image::Lay(memory(), image::kLevelSpeedValue2, 2.5f);
    image::Lay(memory(), image::kVariant3SpeedValue, 9.0f);
    // The entry's name is logged first and r3 after it in decimal, so one release makes two log
    // entries; cue 0x40000100 shows as 1073742080.
    Record(image::kSoundCueReleaseEntry, [this](rex::PPCContext& c) { log.Add(std::to_string(c.r[3])); });
  }
  GameSetup* s() { return memory().View<GameSetup>(setup()); }
  uint32_t slot(uint32_t i) { return setup() + offsetof(GameSetup, slots) + i * sizeof(PlayerSlot); }
  PlayerSlot* view(uint32_t i) { return memory().View<PlayerSlot>(slot(i)); }
};

TEST_F(GameSetupTest, ConstructionSetsTheStartValues) {
  s()->level = 1;  // set by the game object's construction before this one
  core::GameSetupConstruct(ctx(), setup());
  EXPECT_EQ(s()->mode, 0u);
  EXPECT_EQ(s()->playerCount, 1);
  EXPECT_EQ(s()->singlePlayerVariant, -1);
  EXPECT_EQ(s()->twoPlayerVariant, -1);
  EXPECT_EQ(s()->laneSteps, 7u);
  EXPECT_EQ(s()->playerFlags[0], 0xFF);
  EXPECT_EQ(s()->playerFlags[1], 0xFF);
  EXPECT_EQ(s()->loopPass, 1u);
  EXPECT_EQ(float(s()->faderValue), image::Read(memory(), image::kFaderConstant));
  EXPECT_EQ(float(s()->setupConstants[2]), image::Read(memory(), image::kSetupConstant2));
  EXPECT_EQ(s()->slots[0].player, 0u);
  EXPECT_EQ(s()->slots[1].player, 1u);
  EXPECT_EQ(float(s()->slots[0].speedValue), 1.25f);  // the level's start speed
  EXPECT_EQ(float(s()->slots[1].previousSpeedValue), 1.25f);
  EXPECT_EQ(s()->level, 1);  // not set here
}

TEST_F(GameSetupTest, PerPlayerAccessors) {
  struct Case {
    int32_t players, two_player_variant;
    // Pair entries start at 32 and lie 8 bytes apart, words start at 48 and lie 4 apart, so player
    // 1's own ones are at 40 and 52. In the cases below, two-player variants 0 and 1 separate the
    // pairs and variant 2 shares them again.
    uint32_t pair1, word1;  // offsets given for player 1
  };
  const Case cases[] = {
      {1, -1, 32, 48},  // one player: player 1 shares player 0's entries
      {2, -1, 32, 52},  // two players, no variant: the score is shared, the word is not
      {2, 0, 40, 52},
      {2, 1, 40, 52},
      {2, 2, 32, 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.players << " " << c.two_player_variant);
    s()->playerCount = c.players;
    s()->twoPlayerVariant = c.two_player_variant;
    EXPECT_EQ(core::SetupPairEntryAt(ctx(), setup(), 1), setup() + c.pair1);
    EXPECT_EQ(core::SetupPlayerWordAt(ctx(), setup(), 1), setup() + c.word1);
    EXPECT_EQ(core::SetupPairEntryAt(ctx(), setup(), 0), setup() + 32);
  }
  EXPECT_EQ(core::PlayerSlotAt(ctx(), setup(), 1), setup() + 304);

  // The flag keeps eight bits, so 0x1234 is read back as 0x34.
  core::PlayerSlotSetFlag(ctx(), setup(), 1, 0x1234);
  EXPECT_EQ(core::PlayerSlotGetFlag(ctx(), setup(), 1), 0x34u);

  view(1)->option = 5;
  EXPECT_EQ(core::PlayerSlotOption(ctx(), slot(1)), 5u);
  EXPECT_EQ(core::PlayerOptionByIndex(ctx(), 0x10001), 5u);  // only the low 16 bits count
  EXPECT_EQ(core::PlayerOptionByIndex(ctx(), 0), 0u);

  view(0)->speedValue = 3.0f;
  // playerCount is still 2 from the last case above, yet the single-player variant decides: 2
  // returns the slot's own 3.0, while 3 returns the fixture's 9.0 and ignores the slot.
  s()->singlePlayerVariant = 2;
  EXPECT_EQ(core::PlayerSlotTableValue(ctx(), slot(0)), 3.0f);
  s()->singlePlayerVariant = 3;
  EXPECT_EQ(core::PlayerSlotTableValue(ctx(), slot(0)), 9.0f);
}

TEST_F(GameSetupTest, SlotResetAndOptionStateReleaseTheirCues) {
  s()->level = 2;
  *view(1) = PlayerSlot{};
  view(1)->player = 1;
  view(1)->option = 1;
  view(1)->soundTimer = 4.0f;
  view(1)->cues[0] = 0x40000100;
  view(1)->cues[1] = 0x40000200;
  // The reset picks its speed by level, here 2.5 for level 2, and releases both cues in index
  // order. The player number, sound timer and cue addresses must survive it.
  core::ResetPlayerSlot(ctx(), slot(1));
  EXPECT_EQ(float(view(1)->speedValue), 2.5f);
  EXPECT_EQ(float(view(1)->previousSpeedValue), 2.5f);
  EXPECT_EQ(view(1)->option, 0);
  EXPECT_EQ(float(view(1)->optionValue), image::Read(memory(), image::kClearedFieldFloat));
  EXPECT_EQ(view(1)->player, 1u);
  EXPECT_EQ(float(view(1)->soundTimer), 4.0f);
  EXPECT_EQ(view(1)->cues[0], 0x40000100u);  // the cue objects stay
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"SoundCueRelease", "1073742080", "SoundCueRelease", "1073742336"}));

  // A level outside the table takes level 0's value, never a word beyond it.
  for (int32_t level : {3, -1, 0x40000000}) {
    // On the first pass the slot still holds 2.5, so 0.75 has to be written by this reset. Index 3
    // is the first past the table, and 0x40000000 times 4 bytes wraps to 0 in 32 bits.
    s()->level = level;
    core::ResetPlayerSlot(ctx(), slot(1));
    EXPECT_EQ(float(view(1)->speedValue), 0.75f) << level;
  }

  // The option state releases the first cue only, and clears only the
  // slot's own player's words.
  log.Clear();
  s()->playerWordsA[0] = 7;
  s()->playerWordsA[1] = 8;
  s()->playerWordsB[1] = 9;
  // With a second cue in place, its absence from the log shows that the call passed it over.
  view(1)->cues[1] = 0x40000300;
  core::StopPlayerSlotCue(ctx(), slot(1));
  EXPECT_EQ(view(1)->option, 1);
  EXPECT_EQ(s()->playerWordsA[0], 7u);
  EXPECT_EQ(s()->playerWordsA[1], 0u);
  EXPECT_EQ(s()->playerWordsB[1], 0u);
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"SoundCueRelease", "1073742080"}));
}

TEST_F(GameSetupTest, PlayResetFollowsTheMusicEffect) {
  for (uint8_t effect : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(effect));
    s()->playerCount = 2;
    s()->scores[1] = 99;
    s()->hitSeen = 1;
    // With the effect on, pitch takes startPitch (1.5) and the accumulator goes to 0; with it off,
    // pitch takes the cleared value and the 77 stays. The inputs are set again on each pass, so
    // the second does not rest on what the first left.
    s()->musicEffectOn = effect;
    s()->startPitch = 1.5f;
    s()->rampAccumulator = 77.0f;
    gameplay::ResetPlayerSlots(ctx(), setup());
    EXPECT_EQ(s()->scores[1], 0);
    EXPECT_EQ(s()->hitSeen, 0);
    EXPECT_EQ(s()->laneSteps, 15u);
    EXPECT_EQ(s()->loopPass, 1u);
    EXPECT_EQ(float(s()->outroTimer), image::Read(memory(), image::kUnitFloat));
    EXPECT_EQ(s()->modeFlag, effect);
    EXPECT_EQ(float(s()->pitch), effect ? 1.5f : image::Read(memory(), image::kClearedFieldFloat));
    EXPECT_EQ(float(s()->rampAccumulator), effect ? 0.0f : 77.0f);
  }
}

}  // namespace
}  // namespace zt::guest::testing
