// Autoplay over a fake pad read, a song time the test moves with the manual
// clock, and rockets laid in console memory.
#include "game/src/autoplay.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "console/exports.h"
#include "console/sys/input_state.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/image_data.h"
#include "game/src/widescreen.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/logging.h"
#include "tests/support/guest_env.h"

namespace ztr {
namespace {
namespace image = zt::guest::image;
namespace addr = zt::console::addr;
using zt::guest::fireworks::FlyingRocket;

constexpr uint32_t kData = 0x60000000;
constexpr uint32_t kRecord = kData;  // the pad state record
constexpr uint32_t kRockets = kData + 0x1000;
constexpr uint32_t kNotes = kData + 0x2000;  // scheduled rockets
constexpr uint16_t kA = 0x1000, kB = 0x2000, kX = 0x4000, kY = 0x8000, kUp = 0x0001;

// The real controllers as the replaced pad read answers them.
struct FakePad {
  bool connected = true;
  uint16_t buttons = 0;
  uint32_t packet = 7;
};
std::array<FakePad, 4> g_pads;
int g_unlock_calls = 0;

void FakePadRead(rex::PPCContext& ctx, uint8_t*) {
  const uint32_t index = uint32_t(ctx.r[3]);
  const uint32_t record = uint32_t(ctx.r[4]);
  if (index > 3 || !g_pads[index].connected) {
    ctx.r[3] = zt::console::kPadNotConnected;
    return;
  }
  ctx.memory->Fill(record, 0, 16);
  ctx.memory->Write<uint32_t>(record, g_pads[index].packet);
  ctx.memory->Write<uint16_t>(record + 4, g_pads[index].buttons);
  ctx.memory->Write<uint8_t>(record + 6, 99);  // a trigger, passed through
  ctx.r[3] = 0;
}
void FakeIsFireworkUnlocked(rex::PPCContext& ctx, uint8_t*) {
  ++g_unlock_calls;
  ctx.r[3] = 0;
}

class AutoplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    internal::ResetAutoplayState();
    g_pads = {};
    g_unlock_calls = 0;
    ASSERT_TRUE(memory().Commit(kData, 0x4000));
    env_.functions().Register(addr::kSysInputGetState, &FakePadRead);
    env_.functions().Override(addr::kSysInputGetState, &AutoplayPadReadOverride);
    const uint32_t unlock = image::Read(image::kIsFireworkUnlocked);
    env_.functions().Register(unlock, &FakeIsFireworkUnlocked);
    env_.functions().Override(unlock, &FireworkUnlockOverride);
    internal::SetAutoplaySongTimeSource([this](double& t) {
      if (!song_time_) return false;
      t = *song_time_;
      return true;
    });
    ApplyAspect(env_.base());  // the game's first frame: its memory is known
  }
  void TearDown() override {
    internal::SetAutoplaySongTimeSource(nullptr);
    rex::cvar::internal::ResetSource("autoplay");
    internal::ResetAutoplayState();
    ztr::internal::ResetWidescreenState();
  }
  rex::Memory& memory() { return env_.memory(); }
  void Autoplay(bool on) { ASSERT_TRUE(rex::cvar::SetFlagByName("autoplay", on ? "true" : "false")); }
  // A song starts: its get-ready script, then the interface frames say a
  // song runs; its song time is `t`.
  void StartSong(const char* script = "Ingame\\GetReady.lua", double t = 1.0) {
    AutoplayNoteUiScript(script);
    AutoplayUpdate(env_.base(), true);
    song_time_ = t;
  }
  // The clock and the running song move on together.
  void Wait(double ms, bool paused = false) {
    clock_.Advance(uint64_t(ms * 1e6));
    if (song_time_ && !paused) *song_time_ += ms / 1000;
  }
  // Flying rocket record n of note `note` (a scheduled rocket; 0: none),
  // drawn with its due time.
  uint32_t Rocket(int n, uint8_t value, uint8_t player, double due, uint32_t note = 0) {
    const uint32_t r = kRockets + 128 * uint32_t(n);
    memory().Write<uint8_t>(r + offsetof(FlyingRocket, noteValue), value);
    memory().Write<uint8_t>(r + offsetof(FlyingRocket, playerIndex), player);
    memory().Write<uint32_t>(r + offsetof(FlyingRocket, scheduled), note);
    AutoplayNoteArrow(env_.base(), r, due);
    return r;
  }
  static uint32_t Note(int n) { return kNotes + 0x100 * uint32_t(n); }
  struct Read {
    uint32_t result;
    uint32_t packet;
    uint16_t buttons;
    uint8_t trigger;
  };
  Read PadRead(uint32_t index) {
    env_.ctx().r[3] = index;
    env_.ctx().r[4] = kRecord;
    memory().Fill(kRecord, 0xEE, 16);
    AutoplayPadReadOverride(env_.ctx(), env_.base());
    return {uint32_t(env_.ctx().r[3]), memory().Read<uint32_t>(kRecord), memory().Read<uint16_t>(kRecord + 4),
            memory().Read<uint8_t>(kRecord + 6)};
  }

  zt::testing::GuestEnv env_;
  rex::ManualClock clock_{1'000'000'000};
  rex::ScopedClock scoped_{clock_};
  std::optional<double> song_time_;
};

TEST_F(AutoplayTest, ButtonValuesPressTheirButtonAtTheDueTime) {
  const std::pair<uint8_t, uint16_t> cases[] = {{0, kA}, {1, kA}, {2, kB}, {3, kB}, {4, kX},
                                                {5, kX}, {6, kY}, {7, kY}, {8, kA}};
  Autoplay(true);
  for (const auto& [value, button] : cases) {
    SCOPED_TRACE(int(value));
    StartSong();
    Rocket(0, value, 0, 1.010);
    EXPECT_EQ(PadRead(0).buttons, 0);  // 10 ms early
    Wait(8.5);
    const Read r = PadRead(0);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.buttons, button);
    EXPECT_EQ(r.packet, 8u);
    EXPECT_EQ(r.trigger, 99);
    EXPECT_TRUE(AutoplayPlannedPress(kRockets));
    Wait(100);
  }
}

TEST_F(AutoplayTest, OnePlayerIsPlayedOnTheSlotAndTwoOnTheirOwnControllers) {
  Autoplay(true);
  StartSong();
  Rocket(0, 2, 1, 1.0);  // player 1 in a one-player song: the slot's controller
  EXPECT_EQ(PadRead(1).buttons, 0);
  EXPECT_EQ(PadRead(0).buttons, kB);
  Wait(100);

  StartSong("Ingame\\GetReady_2p.lua");
  Rocket(0, 0, 0, 1.0);
  Rocket(1, 6, 1, 1.0);
  g_pads[2].buttons = kA;
  g_pads[3].connected = false;
  EXPECT_EQ(PadRead(0).buttons, kA);
  EXPECT_EQ(PadRead(1).buttons, kY);
  const Read third = PadRead(2);
  EXPECT_EQ(third.buttons, kA);  // untouched
  EXPECT_EQ(third.packet, 7u);
  EXPECT_EQ(PadRead(3).result, zt::console::kPadNotConnected);
}

TEST_F(AutoplayTest, APressIsHeld35MsAndTheButtonBlocked65Ms) {
  Autoplay(true);
  StartSong();
  Rocket(0, 0, 0, 1.000);
  Rocket(1, 0, 0, 1.040);
  EXPECT_EQ(PadRead(0).buttons, kA);
  Wait(34);
  EXPECT_EQ(PadRead(0).buttons, kA);
  Wait(2);
  EXPECT_EQ(PadRead(0).buttons, 0);  // released at 35 ms
  Wait(28);                          // 64 ms: the second rocket, due at 40 ms, waits for the block
  EXPECT_EQ(PadRead(0).buttons, 0);
  EXPECT_FALSE(AutoplayPlannedPress(kRockets + 128));
  Wait(1);
  EXPECT_EQ(PadRead(0).buttons, kA);
  EXPECT_TRUE(AutoplayPlannedPress(kRockets + 128));

  // A rocket first read 50 ms after its due time is never pressed.
  Rocket(2, 2, 0, 1.010);
  EXPECT_EQ(PadRead(0).buttons, kA);
  EXPECT_FALSE(AutoplayPlannedPress(kRockets + 256));
  StartSong();
  Rocket(0, 4, 0, 1.000);
  Wait(51);
  EXPECT_EQ(PadRead(0).buttons, 0);
  EXPECT_FALSE(AutoplayPlannedPress(kRockets));
}

// The rocket pool moves its last rocket into the record of one it takes
// out; the arrows then name the new record. The note's plan goes along.
TEST_F(AutoplayTest, ARocketMovedToAnotherRecordKeepsItsPlan) {
  Autoplay(true);
  StartSong();
  const uint32_t first = Rocket(0, 0, 0, 0.9, Note(0));
  const uint32_t last = Rocket(2, 0, 0, 1.0, Note(2));
  Wait(0.1);
  EXPECT_EQ(PadRead(0).buttons, kA);  // pressed for the rocket due at 1.0
  ASSERT_TRUE(AutoplayPlannedPress(last));
  // The first is taken out; the last moves into its record before it is
  // judged.
  EXPECT_EQ(Rocket(0, 0, 0, 1.0, Note(2)), first);
  EXPECT_TRUE(AutoplayPlannedPress(first)) << "the press made for it stays its own";
  EXPECT_FALSE(AutoplayPlannedPress(last)) << "the old record is forgotten";

  // Moved before its press: one press, for the rocket at its new record.
  StartSong();
  Rocket(0, 2, 0, 1.2, Note(4));
  Rocket(3, 2, 0, 1.3, Note(5));
  Rocket(0, 2, 0, 1.3, Note(5));
  Wait(300);
  EXPECT_EQ(PadRead(0).buttons, kB);
  EXPECT_TRUE(AutoplayPlannedPress(first));
  EXPECT_FALSE(AutoplayPlannedPress(kRockets + 3 * 128));
}

TEST_F(AutoplayTest, WhileTheSongRunsTheRealFaceButtonsAreHiddenAndAPauseLetsThemThrough) {
  Autoplay(true);
  StartSong();
  g_pads[0].buttons = kA | kUp;
  PadRead(0);
  Wait(10);
  EXPECT_EQ(PadRead(0).buttons, kUp);  // the song runs: only the d-pad passes
  Wait(160, true);                     // paused: the song time stands
  const Read paused = PadRead(0);
  EXPECT_EQ(paused.buttons, kA | kUp);
  EXPECT_EQ(paused.packet, 7u);
  // Autoplay off: the real read exactly.
  Autoplay(false);
  Wait(10);
  EXPECT_EQ(PadRead(0).buttons, kA | kUp);
}

TEST_F(AutoplayTest, AFailedReadBecomesASuccessOnlyWhileAutoplayHasSomethingToShow) {
  Autoplay(true);
  g_pads[0].connected = false;
  StartSong();
  Wait(10);
  const Read r = PadRead(0);  // the song runs
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(r.packet, 1u);
  EXPECT_EQ(r.buttons, 0);
  EXPECT_EQ(r.trigger, 0);
  Rocket(0, 0, 0, *song_time_);
  EXPECT_EQ(PadRead(0).buttons, kA);
  Wait(200, true);  // paused, the press over
  EXPECT_EQ(PadRead(0).result, zt::console::kPadNotConnected);
  Wait(10);
  AutoplayUpdate(env_.base(), false);  // out of the song
  EXPECT_EQ(PadRead(0).result, zt::console::kPadNotConnected);
}

TEST_F(AutoplayTest, TheUnlockIsSkippedOnlyForJudgingInAMarkedSong) {
  auto unlock = [&](uint32_t lr) {
    env_.ctx().lr = lr;
    env_.ctx().r[3] = 0x82500000;
    FireworkUnlockOverride(env_.ctx(), env_.base());
    return uint32_t(env_.ctx().r[3]);
  };
  const uint32_t judging = image::Read(image::kJudgeUnlockReturn);
  EXPECT_EQ(unlock(judging), 0u);  // not marked
  EXPECT_EQ(g_unlock_calls, 1);
  Autoplay(true);
  StartSong();
  ASSERT_TRUE(AutoplayUsedInSong());
  rex::LogCapture capture;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(unlock(judging), 1u);
  EXPECT_EQ(g_unlock_calls, 1);
  EXPECT_EQ(unlock(judging + 4), 0u);  // another caller
  EXPECT_EQ(g_unlock_calls, 2);
  int lines = 0;
  for (const rex::LoggedLine& l : capture.lines()) {
    lines += l.message == "[autoplay] firework unlock skipped: Autoplay was used in this song";
  }
  EXPECT_EQ(lines, 3);
}

TEST_F(AutoplayTest, TheSongIsMarkedAtGetReadyAndWhenSwitchedOnMidSong) {
  EXPECT_EQ(AutoplayCommand("ztvx.autoplay.song", ""), "0");
  StartSong();
  EXPECT_FALSE(AutoplayUsedInSong());
  rex::LogCapture capture;
  Autoplay(true);
  for (int i = 0; i < 3; ++i) AutoplayUpdate(env_.base(), true);
  int lines = 0;
  for (const rex::LoggedLine& l : capture.lines()) {
    lines += l.message == "[autoplay] on during this song: its score will not be saved";
  }
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(AutoplayUsedInSong());
  Autoplay(false);
  AutoplayUpdate(env_.base(), false);
  EXPECT_TRUE(AutoplayUsedInSong());  // until the next song starts
  EXPECT_EQ(AutoplayCommand("ztvx.autoplay.song", ""), "1");
  AutoplayNoteUiScript("Ingame\\Hud.lua");
  EXPECT_TRUE(AutoplayUsedInSong());
  StartSong();
  EXPECT_FALSE(AutoplayUsedInSong());
  EXPECT_EQ(AutoplayCommand("ztvx.autoplay.song", ""), "0");
  EXPECT_EQ(AutoplayCommand("ztvx.autoplay.nosave", ""), "1");  // for the rest of the run
  // On at get-ready marks the song at once.
  Autoplay(true);
  AutoplayNoteUiScript("Ingame\\GetReady.lua");
  EXPECT_TRUE(AutoplayUsedInSong());
  AutoplayNoteUiScript(nullptr);
  EXPECT_TRUE(AutoplayUsedInSong());
}

TEST_F(AutoplayTest, CommandsSetTheSlotAndAnswerTheMarks) {
  rex::LogCapture capture;
  struct Case {
    const char* argument;
    bool logs;
  };
  for (const Case& c : {Case{"2", true}, Case{"2", false}, Case{"4", false}, Case{"-1", false}, Case{"x", false},
                        Case{"", false}, Case{"3", true}}) {
    SCOPED_TRACE(c.argument);
    capture.Clear();
    EXPECT_EQ(AutoplayCommand("ztvx.autoplay.pad", c.argument), "");
    EXPECT_EQ(capture.lines().size(), c.logs ? 1u : 0u);
  }
  EXPECT_TRUE(capture.Contains("[autoplay] the song is played from controller slot 3"));
  EXPECT_EQ(AutoplayCommand("ztvx.autoplay.nosave", ""), "0");
  Autoplay(true);
  StartSong();
  Rocket(0, 0, 0, 1.0);
  EXPECT_EQ(PadRead(0).buttons, 0);
  EXPECT_EQ(PadRead(3).buttons, kA);
  EXPECT_EQ(AutoplayCommand("ztvx.autoplay.nosave", ""), "1");
  EXPECT_EQ(AutoplayCommand("ztvx.autoplay.no", ""), "");
  EXPECT_EQ(AutoplayCommand("ztvx.autoplay.", ""), "");
}

TEST_F(AutoplayTest, JudgedPressesAreCountedAndPassedRocketsForgotten) {
  Autoplay(true);
  StartSong();
  rex::LogCapture capture;
  const uint32_t rocket = Rocket(0, 0, 0, 1.0);
  PadRead(0);
  AutoplayNoteJudged(rocket);
  AutoplayNoteJudged(kRockets + 128);  // not planned
  EXPECT_TRUE(capture.Contains("[autoplay] rocket due 1.000: value 0 -> button A, player 0 -> controller slot 0"));
  Wait(10'100);
  PadRead(0);
  EXPECT_TRUE(
      capture.Contains("[autoplay] first 10 s of play: 2 pad reads (slots 2 0 0 0), 1 presses, 1 of them judged"));
  EXPECT_FALSE(AutoplayPlannedPress(rocket));  // forgotten a second after its time
}

}  // namespace
}  // namespace ztr
