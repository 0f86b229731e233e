// Entering play, and undoing it for the front end.
#include "console/crt/platform_string.h"
#include "console/exports.h"
#include "game/guest/gameplay/enter_play.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/song_state.h"
#include "tests/guest/end_of_play/end_of_play_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

// The recorders stand in for sound, sprites and the command ring, so EnterPlay and
// PrepareSongMusic run in full while their order and arguments are kept for the checks.
class EnterPlayTest : public EndOfPlayTest {
 protected:
  EnterPlayTest() {
    RecordAll({&image::kStopSoundsEntry, &image::kResetPlayerSlotsEntry, &image::kResetFaderEntry,
               &image::kRandomSpritesResetEntry, &image::kFlashListResetEntry, &image::kMusicStreamLoadEntry,
               &image::kMusicStreamPlayFromEntry, &image::kMusicStreamPauseEntry, &image::kMusicStreamSetVolumeEntry,
               &image::kMusicStreamSetEffectEnabledEntry, &image::kMusicStreamResetEntryEntry,
               &image::kFormatPathStringEntry, &image::kClearPlayListEntry});
    // The payload is read from guest memory during the call, as two floats at the address in r5.
    Record(image::kCommandRingPushEntry, [this](rex::PPCContext& c) {
      ring_tag = uint32_t(c.r[4]);
      ring_payload = {memory().Read<float>(uint32_t(c.r[5])), memory().Read<float>(uint32_t(c.r[5]) + 4)};
    });
    Record(image::kMusicStreamSetPitchEntry, [this](rex::PPCContext& c) { pitches.push_back(float(c.f[1])); });
    // Keeps the two integer arguments and the value together as floats, so one comparison covers a
    // whole call.
    Record(image::kMusicStreamSetEffectParameterEntry, [this](rex::PPCContext& c) {
      parameters.push_back({float(c.r[4]), float(c.r[5]), float(c.f[1])});
    });
    Record(console::addr::kSysUserSetContextValue, "SysUserSetContextValue", [this](rex::PPCContext& c) {
      presence.push_back({uint32_t(c.r[3]), uint32_t(c.r[4]), uint32_t(c.r[5])});
    });
    G()->objectSprites = Block(64);
    G()->randomSprites = Block(64);
    G()->flashList = Block(64);
    G()->sceneState = Block(6000);
    // The position, burst byte, play clock and option byte start out non-zero, so a test can tell
    // a reset value from one that was never touched.
    G()->songPosition = 9.0f;
    G()->burstLit = 1;
    memory().Write<float>(game() + kGamePlayClock, 5.0f);
    memory().Write<uint8_t>(image::Read(image::kOptionsBlock) + kOptionsByte124, 1);
    Progress()->saved.volumes[1] = 0.6f;
  }
  // With the option on, EnterPlay skips the chart. Tests that start a new song need it, because no
  // chart file exists in the game folder.
  void Chartless(uint8_t v) { memory().Write<uint8_t>(image::Read(image::kOptionsBlock) + kOptionsChartless, v); }
  void SignIn(uint32_t user) { memory().Write<uint32_t>(game() + offsetof(core::Game, onlineUsers) + 64 * user + 56, 2); }

  uint32_t ring_tag = 0;
  std::vector<float> ring_payload, pitches;
  std::vector<std::vector<float>> parameters;
  std::vector<std::vector<uint32_t>> presence;
};

TEST_F(EnterPlayTest, PlayingAgainKeepsMusicAndChartAndResetsTheRun) {
  Setup()->playState = 3;
  Holder()->musicRunning = 1;
  // The last argument is 1 for playing again and 0 for a new song. With 1 neither the music load
  // nor the presence call may appear in the list.
  EnterPlay(ctx(), game(), 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "StopSounds", "ResetPlayerSlots", "ResetFader", "RandomSpritesReset", "FlashListReset",
                         "CommandRingPush", "MusicStreamPlayFrom", "MusicStreamPause", "MusicStreamSetVolume",
                         "MusicStreamSetPitch"}));
  EXPECT_EQ(Setup()->playState, uint32_t(kPlayCountIn));
  EXPECT_EQ(Holder()->musicRunning, 0);
  EXPECT_EQ(float(G()->songPosition), 0.0f);
  EXPECT_EQ(memory().Read<float>(game() + kGamePlayClock), 0.0f);
  // The pause fade goes to 1 and not to 0 like the clocks.
  EXPECT_EQ(memory().Read<float>(game() + kGamePauseFade), 1.0f);
  EXPECT_EQ(memory().Read<uint8_t>(image::Read(image::kOptionsBlock) + kOptionsByte124), 0);
  EXPECT_EQ(memory().Read<uint8_t>(G()->sceneState + kSceneStateRestart), 1);
  EXPECT_EQ(ring_tag, 2u);
  // The second float is the time scale, 1.0 for a single player. The two-player test below changes
  // it through the level.
  EXPECT_EQ(ring_payload, (std::vector<float>{0.0f, 1.0f}));
  EXPECT_EQ(pitches, (std::vector<float>{0.0f}));
  EXPECT_EQ(G()->burstLit, 0);
  EXPECT_TRUE(presence.empty());
}

TEST_F(EnterPlayTest, ANewSongSetsPresenceAndLoadsTheMusicWithItsLoopCount) {
  Chartless(1);
  Setup()->singlePlayerVariant = 2;
  Setup()->musicEffectOn = 1;
  Setup()->loopCount = 3;
  // A one-player start reads the sign-in of the online record with the
  // progress record's own index.
  Progress(0)->userIndex = 2;
  Progress(1)->userIndex = 3;
  SignIn(0);
  SignIn(1);
  EnterPlay(ctx(), game(), 0);
  // Variant 2 gives record 0 the value 3, while record 1 gets 0.
  EXPECT_EQ(presence, (std::vector<std::vector<uint32_t>>{{2u, 0x8001u, 3u}, {3u, 0x8001u, 0u}}));
  // The stream stores one less than the loop count, so 3 becomes 2. A count of 0 becomes -1 in the
  // same way, as checked below.
  EXPECT_EQ(memory().Read<int32_t>(stream + 188), 2);
  EXPECT_EQ(log.count("ResetFader"), 0u);
  EXPECT_EQ(log.count("MusicStreamLoad"), 1u);
  // Without a chart: no rewind, no effect set-up, and the burst byte stays.
  EXPECT_TRUE(pitches.empty());
  EXPECT_EQ(G()->burstLit, 1);
  EXPECT_EQ(log.count("MusicStreamPause"), 1u);

  Setup()->loopCount = 0;
  EnterPlay(ctx(), game(), 0);
  EXPECT_EQ(memory().Read<int32_t>(stream + 188), -1);  // no limit
}

TEST_F(EnterPlayTest, TwoPlayersShareTheVariantsPresenceAndTheLevelTimeScale) {
  Chartless(1);
  Setup()->playerCount = 2;
  Setup()->singlePlayerVariant = -1;
  Setup()->twoPlayerVariant = 1;
  Setup()->level = 1;
  // Puts a known value into the image's level 1 constant, so that 0.25 can be told from the
  // default scale of 1.0.
  image::Lay(memory(), image::kTwoPlayerLevelFloat1, 0.25f);
  Progress(0)->userIndex = 0;
  Progress(1)->userIndex = -1;
  SignIn(0);
  EnterPlay(ctx(), game(), 0);
  // Two-player variant 1 gives the value 6. Record 1 has no user, so only one call is made.
  EXPECT_EQ(presence, (std::vector<std::vector<uint32_t>>{{0u, 0x8001u, 6u}}));
  EXPECT_EQ(ring_payload[1], 0.25f);

  // The scale is 1.0 unless a variant is chosen and the level has a constant of its own. A variant
  // of -1, level 0 and the out-of-range level 7 all fall back to 1.0; variant 0 at level 1 gives
  // 0.25.
  struct Case {
    int32_t variant, level;
    float scale;
  } cases[] = {{-1, 1, 1.0f}, {0, 0, 1.0f}, {0, 1, 0.25f}, {1, 7, 1.0f}};
  for (const Case& c : cases) {
    Setup()->twoPlayerVariant = c.variant;
    Setup()->level = c.level;
    EXPECT_EQ(TwoPlayerLevelFloat(ctx()), c.scale) << c.variant << ", " << c.level;
  }
}

TEST_F(EnterPlayTest, TheMusicEffectFollowsThePitch) {
  Setup()->musicEffectOn = 1;
  Setup()->pitch = 0.5f;
  EnterPlay(ctx(), game(), 1);
  EXPECT_EQ(log.count("MusicStreamSetEffectEnabled"), 1u);
  EXPECT_EQ(pitches, (std::vector<float>{0.5f}));
  // Parameter 0 is the pitch with its sign turned, so 0.5 gives -0.5, and parameter 1 is set to
  // 1.0.
  EXPECT_EQ(parameters, (std::vector<std::vector<float>>{{0, 0, -0.5f}, {0, 1, 1.0f}}));
}

TEST_F(EnterPlayTest, TheFrontEndClearsTheSongSetUp) {
  Setup()->musicEffectOn = 1;
  Holder()->musicRunning = 1;
  Holder()->arrowList = Block(12);
  console::StringAssign(ctx(), game() + offsetof(core::Game, songFileNames), "bolero_easy.lvl");
  G()->songWord = 5;
  const uint32_t option8 = image::Read(image::kOptionsBlock) + kOptionsSpeedOutOffA;
  struct Case {
    int32_t players, variant;
    uint8_t option8;
  } cases[] = {{1, 2, 0}, {1, 3, 0}, {1, 1, 1}, {2, -1, 1}};
  // The option byte is cleared only for one player with variant 2 or 3. Variant 1 and the
  // two-player case leave it at 1.
  for (const Case& c : cases) {
    Setup()->playerCount = c.players;
    Setup()->singlePlayerVariant = c.variant;
    // Set again for each case, since a case that clears it would otherwise decide the result of
    // the next.
    memory().Write<uint8_t>(option8, 1);
    PrepareSongMusic(ctx(), game());
    EXPECT_EQ(memory().Read<uint8_t>(option8), c.option8) << c.players << ", " << c.variant;
  }
  EXPECT_EQ(Calls().front(), "StopSounds");
  // The first of the four calls turns the effect off and clears the flag, so the other three have
  // nothing to turn off.
  EXPECT_EQ(log.count("MusicStreamSetEffectEnabled"), 1u);  // only while the flag was set
  EXPECT_EQ(log.count("ClearPlayList"), 4u);
  // Each of the four calls resets both player slots, which makes eight.
  EXPECT_EQ(log.count("ResetPlayerSlot"), 8u);
  EXPECT_EQ(Setup()->musicEffectOn, 0);
  EXPECT_EQ(Holder()->musicRunning, 0);
  EXPECT_EQ(G()->songWord, 0u);
  EXPECT_EQ(console::StringRead(memory(), game() + offsetof(core::Game, songFileNames)), "");
}

}  // namespace
}  // namespace zt::guest::testing

namespace zt::guest::testing {
namespace {

TEST_F(EnterPlayTest, ANewSongReadsTheChartOfThePackFolderAndSongPath) {
  // These strings must be initialised before they are assigned, as the fixture does only for the
  // one at offset 100.
  console::StringInit(ctx(), stream + 156);
  console::StringInit(ctx(), stream + 128);
  console::StringAssign(ctx(), stream + 156, "game:\\pack\\");
  console::StringAssign(ctx(), stream + 128, "bolero");
  // Level 1 picks the "_medium" ending, so the folder "game:\pack\" and the path "bolero" join to
  // "game:\pack\bolero_medium.lvl".
  Setup()->level = 1;
  // No such chart in the game folder: reading it is the damaged-disc
  // error, after the file names were built from the joined base name.
  ExpectFatal([&] { EnterPlay(ctx(), game(), 0); });
  // The file name is still in the Game after the fatal error, so it was stored before the chart
  // was opened.
  EXPECT_EQ(console::StringRead(memory(), game() + offsetof(core::Game, songFileNames)),
            "game:\\pack\\bolero_medium.lvl");
  EXPECT_EQ(log.count("MusicStreamLoad"), 1u);  // the music is loaded before the chart
}

}  // namespace
}  // namespace zt::guest::testing
