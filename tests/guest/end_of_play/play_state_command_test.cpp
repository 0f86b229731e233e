// The scripts' play state command, value by value.
#include "game/guest/gameplay/play_state_command.h"
#include "game/guest/gameplay/song_state.h"
#include "tests/guest/end_of_play/end_of_play_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

class PlayStateCommandTest : public EndOfPlayTest {
 protected:
  // Entries recorded without a callback only leave their name in the log. These two callbacks also
  // keep the call's first float argument, so a test can check the value passed as well as the
  // order of calls.
  PlayStateCommandTest() {
    Record(image::kMusicStreamPlayFromEntry, [this](rex::PPCContext& c) { play_from = float(c.f[1]); });
    Record(image::kMusicStreamPauseEntry);
    Record(image::kMusicStreamResumeEntry);
    Record(image::kMusicStreamSetVolumeEntry, [this](rex::PPCContext& c) { volume = float(c.f[1]); });
    // The count-in test expects exactly this value to reach the stream, which ties the music
    // volume to entry 1 of the saved volumes.
    Progress()->saved.volumes[1] = 0.7f;
  }
  // Both start at -1 so that a call that never came cannot pass for a start position of 0.
  float play_from = -1, volume = -1;
};

TEST_F(PlayStateCommandTest, CountInPreparesTheMusicHeldAtItsStart) {
  Holder()->musicRunning = 1;
  ApplyPlayStateCommand(ctx(), game(), 0);
  EXPECT_EQ(Setup()->playState, 0u);
  EXPECT_EQ(Holder()->musicRunning, 0);
  // The whole list is compared, so an extra call or another order fails too. The stream is started
  // at 0 and then paused, which leaves it ready for command 1.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"MusicStreamPlayFrom", "MusicStreamPause", "MusicStreamSetVolume"}));
  EXPECT_EQ(play_from, 0.0f);
  EXPECT_FLOAT_EQ(volume, 0.7f);
}

TEST_F(PlayStateCommandTest, SongStartsTheMusicAndTheClocksFromTheStart) {
  G()->songPosition = 5.0f;
  G()->songTime = 6.0f;
  memory().Write<float>(game() + kGamePlayClock, 7.0f);
  ApplyPlayStateCommand(ctx(), game(), 1);
  EXPECT_EQ(Setup()->playState, 1u);
  EXPECT_EQ(float(G()->songPosition), 0.0f);
  EXPECT_EQ(float(G()->songTime), 0.0f);
  EXPECT_EQ(memory().Read<float>(game() + kGamePlayClock), 0.0f);
  EXPECT_EQ(Holder()->musicRunning, 1);
  // Only a resume is expected. Command 1 does not position the stream itself and relies on command
  // 0 having prepared it.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"MusicStreamResume"}));
}

TEST_F(PlayStateCommandTest, StopAndOutroOnlyResetAndAnnounce) {
  ApplyPlayStateCommand(ctx(), game(), 2);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ResetPlayerSlot", "ResetPlayerSlot", "QueueUiEvent"}));
  EXPECT_EQ(events, (std::vector<std::string>{"SongStop"}));
  // This empties the call log but not `events`, which still holds "SongStop". That is why the
  // outro's event is read with `back()`.
  log.Clear();
  SetSetupAt<float>(200, 3.0f);
  ApplyPlayStateCommand(ctx(), game(), 4);
  EXPECT_EQ(Setup()->playState, 4u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"QueueUiEvent"}));
  EXPECT_EQ(events.back(), "SongOutro");
  EXPECT_EQ(SetupAt<float>(200), 3.0f);
}

TEST_F(PlayStateCommandTest, FinishRunsTheResultsEvenWithoutAJudgedNote) {
  Setup()->pauseState = 1;
  Holder()->musicRunning = 1;
  memory().Write<uint8_t>(game() + kGameLoopFlag, 1);
  // A leftover rating of 42 shows that the results really ran and wrote zero, instead of the field
  // having been zero all along.
  SetSetupAt<int32_t>(kSetupRating, 42);
  ApplyPlayStateCommand(ctx(), game(), 3);
  EXPECT_EQ(Setup()->playState, 3u);
  EXPECT_EQ(memory().Read<uint64_t>(game() + kGameLastCounter), 0xABCDu);
  EXPECT_EQ(Setup()->pauseState, 0u);
  EXPECT_EQ(memory().Read<uint8_t>(game() + kGameLoopFlag), 0);
  EXPECT_EQ(Holder()->musicRunning, 0);
  EXPECT_EQ(SetupAt<int32_t>(kSetupRating), 0);  // results of no notes: zero, not a NaN
  EXPECT_EQ(SetupAt<float>(140), 0.0f);
  EXPECT_EQ(events, (std::vector<std::string>{"SongEnd"}));
  EXPECT_EQ(log.count("ResetPlayerSlot"), 2u);
}

TEST_F(PlayStateCommandTest, APausedWordTwoStaysAndAnUnknownValueIsOnlyStored) {
  // Finishing turns a pause state of 1 into 0, as the test above shows, but must leave 2 alone.
  Setup()->pauseState = 2;
  ApplyPlayStateCommand(ctx(), game(), 3);
  EXPECT_EQ(Setup()->pauseState, 2u);
  log.Clear();
  events.clear();
  ApplyPlayStateCommand(ctx(), game(), 7);
  EXPECT_EQ(Setup()->playState, 7u);
  EXPECT_TRUE(log.calls().empty());
}

}  // namespace
}  // namespace zt::guest::testing
