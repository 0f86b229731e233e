/*
 * These tests run the game's play frame and hit judging through the guest overrides, with fake
 * bodies behind them and, in the fixtures, a manual clock. A fake pad feeds the polling loop,
 * which stamps button presses; play frames tie song time to the clock; judging combines the two
 * into the press window that the fake judging records. Results are then read back as text records,
 * hit commands, log lines and queued ticks. The module's state, its flags and g_judging are shared
 * by the whole process, so the fixtures reset or restore them around each test. Fakes must be
 * registered before the overrides are installed, and play frames must have run before a controller
 * press can be judged by its own time.
 */
#include "game/src/input_offset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "console/exports.h"
#include "game/guest/gameplay/hud_arrows.h"
#include "game/guest/gameplay/note_arrows.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data.h"
#include "game/src/autoplay.h"
#include "game/src/guest_overrides.h"
#include "game/src/metronome.h"
#include "game/src/settings.h"
#include "game/src/widescreen.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/input/host_pad.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/ppc/call.h"
#include "tests/support/guest_env.h"

namespace ztr {
namespace {
namespace image = zt::guest::image;
namespace buttons = rex::input::buttons;
using zt::guest::gameplay::FlyingRocket;
using zt::guest::gameplay::NoteArrow;
using zt::guest::gameplay::ScheduledRocket;

// One committed block of 0x10000 bytes holds the rockets, arrows and stack. The areas must not run
// into each other: from 0x200 to 0x1000 there is room for 28 flying rockets of 0x80 bytes.
constexpr uint32_t kData = 0x60000000;
constexpr uint32_t kJudged = kData;             // the scheduled rocket judged against
constexpr uint32_t kFlying = kData + 0x200;     // flying rockets, 0x80 apart
constexpr uint32_t kNotes = kData + 0x1000;     // their scheduled rockets, 0x80 apart
constexpr uint32_t kArrows = kData + 0x3000;    // note arrows, 0x100 apart
constexpr uint32_t kHudStack = kData + 0x8000;  // DrawHud's stack pointer at the hook
// The fixture commits nothing here, so a pointer to it has to be treated as no object.
constexpr uint32_t kUnmapped = 0x30000000;
// Starting well above zero keeps a real press time apart from the 0.0 that LastPressTime() gives
// when nothing was stamped.
constexpr uint64_t kStartNs = 1000'000'000'000ull;  // the manual clock starts at 1000 s

// What the fake judging saw, and what it does.
struct Judging {
  int calls = 0;
  float start = 0, end = 0;
  uint32_t marker_slot = 0;  // the accuracy slot holding the marker during the call
  bool hit = true;
  float accuracy = 1.0f;
  uint32_t player_slot = 0;  // where a hit stores its accuracy
};
Judging g_judging;
int g_play_frames = 0;

// The slots are four floats in a row, one per player.
uint32_t AccuracySlot(uint32_t i) { return image::Read(image::kLastHitAccuracy) + 4 * i; }

// The window is copied during the call because the override puts the old one back before the test
// can look. A test therefore compares g_judging with what was in force and guest memory with what
// was restored.
void FakeJudgeHit(rex::PPCContext& ctx, uint8_t*) {
  const rex::Memory& m = *ctx.memory;
  ++g_judging.calls;
  g_judging.start = m.Read<float>(image::Read(image::kPressWindowStart));
  g_judging.end = m.Read<float>(image::Read(image::kPressWindowEnd));
  // 99 is no slot, so it stays when the marker is found nowhere.
  g_judging.marker_slot = 99;
  for (uint32_t i = 0; i < 4; ++i) {
    // Compared as bits: read as a float this pattern is a NaN, which is not equal even to itself.
    if (m.Read<uint32_t>(AccuracySlot(i)) == 0x7FC0BB12) g_judging.marker_slot = i;
  }
  // A hit overwrites the marker in its slot, while a miss leaves it for the override to replace
  // with the old accuracy.
  if (g_judging.hit) m.Write<float>(AccuracySlot(g_judging.player_slot), g_judging.accuracy);
}
void FakeUpdatePlayFrame(rex::PPCContext&, uint8_t*) { ++g_play_frames; }
// A connected pad at rest, as the console's pad read answers it.
void RestingPadRead(rex::PPCContext& ctx, uint8_t*) {
  // r4 carries the address of the 16-byte record and r3 takes the result, so the caller sees
  // success with no button down.
  ctx.memory->Fill(uint32_t(ctx.r[4]), 0, 16);
  ctx.r[3] = 0;
}

// Hands the test's fake pad to the polling thread.
using ForwardPad = rex::input::ForwardingHostPad;

// Runs the real polling loop on a thread of the test's, one pass at a time:
// the sleeper holds the loop until the test allows the next pass.
class PollDriver {
 public:
  // Replaces the module's pad factory, thread starter and sleeper, so it has to be built before
  // the loop starts. All three capture this object, which must therefore outlive the thread; the
  // destructor sees to that.
  explicit PollDriver(rex::input::FakeHostPad* pad) : pad_(pad) {
    internal::SetPadFactory([this](std::string* why_not) -> std::unique_ptr<rex::input::HostPad> {
      if (pad_ == nullptr) {
        *why_not = "no controller library could be loaded";
        return nullptr;
      }
      // The loop owns this forwarder and may drop it at its end; the pad behind it stays the
      // test's.
      return std::make_unique<ForwardPad>(pad_);
    });
    internal::SetThreadStarter([this](std::function<void()> body) {
      thread_ = std::thread([this, body] {
        // A body that returns without ever sleeping still sets ended_, or Wait() would hang on a
        // pass that never comes.
        body();
        std::lock_guard lock(mutex_);
        ended_ = true;
        cv_.notify_all();
      });
    });
    // The loop calls this after a pass. With allowed_ at 1 the first call raises done_ to 1, which
    // releases Wait(), and then blocks. Pass() makes allowed_ 2, the loop goes round once more and
    // stops here with done_ at 2.
    internal::SetSleeper([this](uint64_t deadline, uint64_t longest) {
      std::unique_lock lock(mutex_);
      deadline_ = deadline;
      longest_ = longest;
      ++done_;
      cv_.notify_all();
      cv_.wait(lock, [&] { return stop_ || allowed_ > done_; });
      // False tells the loop to end.
      return !stop_;
    });
  }
  // The flag is set under the lock so that a sleeper about to wait cannot miss it. The join comes
  // before the mutex and the condition variable are destroyed, and is skipped if no thread was
  // started.
  ~PollDriver() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  // Starts the thread and waits for its first pass (or its end).
  void Start() {
    StartControllerThread();
    Wait();
  }
  void Pass() {
    {
      std::lock_guard lock(mutex_);
      ++allowed_;
    }
    cv_.notify_all();
    Wait();
  }
  bool ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  // The deadline the loop last slept to, and the longest real time it
  // allowed for the sleep.
  uint64_t deadline() {
    std::lock_guard lock(mutex_);
    return deadline_;
  }
  uint64_t longest() {
    std::lock_guard lock(mutex_);
    return longest_;
  }

 private:
  void Wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return ended_ || done_ >= allowed_; });
  }
  rex::input::FakeHostPad* pad_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  // allowed_ starts at 1, so the first pass needs no Pass().
  int allowed_ = 1, done_ = 0;
  uint64_t deadline_ = 0, longest_ = 0;
  bool stop_ = false, ended_ = false;
};

class InputTimingTest : public ::testing::Test {
 protected:
  // The order matters: module state is cleared first, then memory is committed and the fakes
  // registered, and only then do the overrides go over them. The flags are process-wide, so their
  // texts are saved before a test changes them.
  void SetUp() override {
    rex::RegisterLogCategory("core");
    internal::ResetInputState();
    // No test starts the real polling thread; PollDriver runs its loop.
    internal::SetThreadStarter([](std::function<void()>) {});
    g_judging = Judging{};
    g_play_frames = 0;
    env_.CommitImage(0x00220000);
    ASSERT_TRUE(memory().Commit(kData, 0x10000));
    env_.functions().Register(image::Read(image::kJudgeHit), &FakeJudgeHit);
    env_.functions().Register(image::Read(image::kUpdatePlayFrame), &FakeUpdatePlayFrame);
    env_.functions().Register(zt::console::addr::kSysInputGetState, &RestingPadRead);
    InstallGuestOverrides(env_.functions());
    ApplyAspect(env_.base());
    for (const char* flag : kFlags) saved_.push_back(rex::cvar::GetFlagByName(flag));
    SetFlag("precise_input", "false");
    SetWindow(9.5f, 10.5f);  // centre 10.0
    LayNote(0, 10.0f);
    // A count of 0 here would make the judging pass straight through, as a test below checks.
    memory().Write<uint32_t>(kJudged + offsetof(ScheduledRocket, nodes), 1);
  }
  void TearDown() override {
    // Names and saved texts are matched by position, so both loops must walk kFlags in the same
    // order.
    for (size_t i = 0; i < std::size(kFlags); ++i) rex::cvar::SetFlagByName(kFlags[i], saved_[i]);
    internal::ResetInputState();
    ztr::internal::ResetWidescreenState();
  }

  static constexpr const char* kFlags[] = {"input_offset_ms", "precise_input", "input_frame_credit_ms",
                                           "hit_timing",      "assist_tick",   "assist_tick_volume",
                                           "autoplay"};
  static void SetFlag(const char* name, const char* value) {
    ASSERT_TRUE(rex::cvar::SetFlagByName(name, value)) << name;
  }

  rex::Memory& memory() { return env_.memory(); }
  rex::PPCContext& ctx() { return env_.ctx(); }
  double Now() const { return double(clock_.NowNanoseconds()) / 1e9; }
  // The half nanosecond rounds to the nearest instead of cutting: 1/60 s becomes 16,666,667 ns.
  void Advance(double seconds) { clock_.Advance(uint64_t(seconds * 1e9 + 0.5)); }

  void SetWindow(float start, float end) {
    memory().Write<float>(image::Read(image::kPressWindowStart), start);
    memory().Write<float>(image::Read(image::kPressWindowEnd), end);
  }
  static uint32_t Flying(uint32_t i) { return kFlying + 0x80 * i; }
  static uint32_t Note(uint32_t i) { return kNotes + 0x80 * i; }
  static uint32_t Arrow(uint32_t i) { return kArrows + 0x100 * i; }
  // Flying rocket i with its scheduled rocket due at `due`.
  void LayNote(uint32_t i, float due) {
    // Judging finds the due time through this pointer, from the flying rocket to its scheduled
    // one.
    memory().Write<uint32_t>(Flying(i) + offsetof(FlyingRocket, scheduled), Note(i));
    memory().Write<float>(Note(i) + offsetof(ScheduledRocket, dueTime), due);
  }

  void Frame(double song_time) { rex::Call<void>(ctx(), image::Read(image::kUpdatePlayFrame), song_time); }
  // `n` play frames at 60 Hz with the song running at real speed (rate 1)
  // or any other rate; ends one frame after the last.
  void PlayFrames(int n, double song_time, double rate = 1.0) {
    for (int i = 0; i < n; ++i) {
      Frame(song_time);
      song_time += rate / 60.0;
      Advance(1.0 / 60.0);
    }
  }
  void Judge(uint32_t flying) { rex::Call<void>(ctx(), image::Read(image::kJudgeHit), kJudged, flying); }
  // A hit of note 0 judged by frame at `ms` milliseconds (+ early).
  void HitBy(double ms) {
    LayNote(0, float(10.0 + ms / 1000.0));
    Judge(Flying(0));
  }
  double JudgedCentre() const { return (double(g_judging.start) + double(g_judging.end)) / 2; }

  // DrawHud at the hook: arrow i of flying rocket i, at clip x, w.
  void DrawArrow(uint32_t i, float x, float w, uint32_t rocket = 0) {
    memory().Write<uint32_t>(Arrow(i) + offsetof(NoteArrow, rocket), rocket != 0 ? rocket : Flying(i));
    const uint32_t clip = kHudStack + zt::guest::gameplay::kHudClipOffset;
    memory().Write<float>(clip, x);
    memory().Write<float>(clip + 12, w);
    const uint64_t r1 = ctx().r[1], r31 = ctx().r[31];
    ctx().r[1] = kHudStack;
    ctx().r[31] = Arrow(i);
    ZtrArrowScreenPosHook(ctx(), env_.base());
    ctx().r[1] = r1;
    ctx().r[31] = r31;
  }
  std::string TextRecord(uint32_t n) { return memory().ReadCString(image::Read(image::kTextRecords) + 256 * n, 256); }

  // Declared in this order so that the clock exists before the scope puts it in use and is
  // destroyed after the scope has ended.
  rex::ManualClock clock_{kStartNs};
  rex::ScopedClock scoped_{clock_};
  zt::testing::GuestEnv env_;
  std::vector<std::string> saved_;
};

// --- polling -------------------------------------------------------------------

using InputPollingTest = InputTimingTest;

// A press is a watched button that is down now and was not down at the previous read, taken button
// by button. X already held at the first pass counts, as nothing was read before it; A counts
// while X stays down; letting X go does not.
TEST_F(InputPollingTest, OnlyNewWatchedButtonsStampThePress) {
  rex::input::FakeHostPad pad;
  pad.Set(0, buttons::kX);
  PollDriver driver(&pad);
  driver.Start();
  EXPECT_DOUBLE_EQ(internal::LastPressTime(), Now()) << "X pressed";
  const double x_time = Now();
  for (int i = 0; i < 5; ++i) {
    Advance(0.2);
    driver.Pass();
  }
  EXPECT_DOUBLE_EQ(internal::LastPressTime(), x_time) << "holding stamps nothing";
  pad.Set(0, buttons::kX | buttons::kLeftShoulder | buttons::kRightShoulder | buttons::kStart);
  Advance(0.001);
  driver.Pass();
  EXPECT_DOUBLE_EQ(internal::LastPressTime(), x_time) << "shoulders and start are not watched";
  pad.Set(0, buttons::kX | buttons::kA);
  Advance(0.001);
  driver.Pass();
  EXPECT_DOUBLE_EQ(internal::LastPressTime(), Now()) << "A while X is held";
  const double a_time = Now();
  pad.Set(0, buttons::kA);
  Advance(0.001);
  driver.Pass();
  EXPECT_DOUBLE_EQ(internal::LastPressTime(), a_time) << "a release never counts";
  // About 1.004 s have passed since the first pass, so the empty port has not been read again and
  // its held button goes unseen.
  pad.Set(3, buttons::kDpadLeft);
  Advance(0.001);
  driver.Pass();
  EXPECT_DOUBLE_EQ(internal::LastPressTime(), a_time) << "controller 3 has been absent: tried again at 2 s";
}

TEST_F(InputPollingTest, AbsentPadsAreTriedEveryTwoSecondsAndAReconnectionIsANewPress) {
  rex::input::FakeHostPad pad;
  pad.Set(0, 0);
  PollDriver driver(&pad);
  driver.Start();
  EXPECT_EQ(pad.reads(1), 1) << "every controller is tried at the first pass";
  Advance(0.001);
  driver.Pass();
  EXPECT_EQ(pad.reads(0), 2);
  EXPECT_EQ(pad.reads(1), 1);
  pad.Set(1, buttons::kB);  // plugged in while B is held
  // Worked out from the start, whatever was advanced before, to land 1000 ns short of the 2 s
  // mark. The next advance reaches it exactly, which pins the retry to the limit.
  clock_.Advance(kStartNs + 2'000'000'000ull - clock_.NowNanoseconds() - 1000);
  driver.Pass();
  EXPECT_EQ(pad.reads(1), 1) << "not before 2 s";
  EXPECT_DOUBLE_EQ(internal::LastPressTime(), 0.0);
  clock_.Advance(1000);
  driver.Pass();
  EXPECT_EQ(pad.reads(1), 2);
  EXPECT_DOUBLE_EQ(internal::LastPressTime(), Now()) << "a held button on a new controller is a press";

  // Controller 1 goes away with B held and comes back at the next try.
  const double stamped = Now();
  // B is down both before and after the gap. Once the loop has seen the controller gone it forgets
  // the held buttons, so B stamps again, but not at 3.001 s, when the port is not yet due for
  // another try.
  pad.Remove(1);
  Advance(0.001);
  driver.Pass();
  pad.Set(1, buttons::kB);
  Advance(1.0);
  driver.Pass();
  EXPECT_DOUBLE_EQ(internal::LastPressTime(), stamped);
  Advance(1.0);
  driver.Pass();
  EXPECT_DOUBLE_EQ(internal::LastPressTime(), Now());
}

// A pass reads a connected controller each millisecond; with none connected
// there is nothing to read before the next try, and the loop sleeps until it.
TEST_F(InputPollingTest, WithNoControllerConnectedTheLoopSleepsUntilTheNextTry) {
  rex::input::FakeHostPad pad;
  PollDriver driver(&pad);
  driver.Start();
  // Deadlines come from the clock's seconds: a few nanoseconds of rounding.
  constexpr double kRounding = 10;
  // The deadline is clock time, while longest() is a bound in real time that holds whatever the
  // clock says.
  EXPECT_NEAR(driver.deadline(), kStartNs + 2'000'000'000ull, kRounding) << "all four absent";
  EXPECT_EQ(driver.longest(), 2'000'000'000ull);
  pad.Set(2, 0);
  clock_.Advance(2'000'000'000ull);
  driver.Pass();
  EXPECT_EQ(pad.reads(2), 2) << "tried again at 2 s";
  EXPECT_NEAR(driver.deadline(), clock_.NowNanoseconds() + 1'000'000, kRounding) << "one connected: the next pass in 1 ms";
  EXPECT_EQ(driver.longest(), 1'000'000u) << "however far a replaced clock puts the deadline";
  pad.Remove(2);
  clock_.Advance(1'000'000);
  driver.Pass();
  // Removed at 2.001 s, yet the loop wakes at 4 s and not at 4.001: the tries made at 2 s set the
  // next one.
  EXPECT_NEAR(driver.deadline(), kStartNs + 4'000'000'000ull, kRounding) << "gone again: asleep until the try after";
}

TEST_F(InputPollingTest, WithoutAPadLibraryPressesAreJudgedByFrame) {
  rex::LogCapture log;
  PollDriver driver(nullptr);
  // With a null pad the factory fails and the body returns before its first sleep, so Start()
  // comes back through ended_.
  driver.Start();
  EXPECT_TRUE(driver.ended());
  EXPECT_TRUE(log.Contains("[input] XInput not available: presses are judged by frame"));
  EXPECT_TRUE(log.Contains("no controller library could be loaded"));
  EXPECT_DOUBLE_EQ(internal::LastPressTime(), 0.0);
}

TEST_F(InputPollingTest, AThreadThatCannotStartIsLoggedOnceAndPlayGoesOn) {
  rex::LogCapture log;
  int tries = 0;
  // Replaces the fixture's idle starter with one that fails as std::thread does when no thread can
  // be made.
  internal::SetThreadStarter([&](std::function<void()>) {
    ++tries;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  SetFlag("precise_input", "true");
  // With precise_input on it is the play frame that starts the thread. Ten frames make one try, so
  // a failure is neither repeated nor passed on to the game.
  EXPECT_NO_THROW(PlayFrames(10, 5.0));
  EXPECT_EQ(g_play_frames, 10);
  EXPECT_EQ(tries, 1);
  EXPECT_TRUE(log.Contains("[input] the controller thread could not start"));
  HitBy(0);
  EXPECT_FLOAT_EQ(g_judging.start, 9.5f) << "judged by frame";
  EXPECT_FLOAT_EQ(g_judging.end, 10.5f);
}

// The real loop on its own thread, reading the pad while the game's thread
// judges and takes steps (the thread sanitizer's case).
TEST_F(InputPollingTest, ThePollingThreadRunsBesideJudgingAndSteps) {
  rex::input::FakeHostPad pad;
  internal::SetPadFactory([&](std::string*) { return std::make_unique<ForwardPad>(&pad); });
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  // Unlike PollDriver's sleeper this one does not hold the loop, so passes fall at arbitrary
  // points of the frames below.
  internal::SetSleeper([&](uint64_t, uint64_t) {
    ++passes;
    std::this_thread::yield();
    return !stop.load();
  });
  std::thread poller;
  internal::SetThreadStarter([&](std::function<void()> body) { poller = std::thread(std::move(body)); });
  SetFlag("precise_input", "true");
  for (int i = 0; i < 300; ++i) {
    // A changes on each frame and the shoulder on every second one, so both sides keep writing
    // while the other reads.
    pad.Set(0, (i & 1) != 0 ? buttons::kA : 0);
    Frame(9.8 + i / 60.0);
    Advance(1.0 / 600.0);
    HitBy(0);
    NoteShoulderButtons(0, (i & 2) != 0 ? buttons::kRightShoulder : 0);
    TakeShoulderSteps();
  }
  // A press the thread is sure to see, however few passes it got while the
  // frames ran: released for some passes, then held for some.
  auto wait_passes = [&](int n) {
    for (const int until = passes.load() + n; passes.load() < until;) std::this_thread::yield();
  };
  // The release has to be read first, otherwise a button still held from the frames would give no
  // new press. Several passes are waited for because one may already be past its read when the pad
  // changes.
  pad.Set(0, 0);
  wait_passes(5);
  pad.Set(0, buttons::kA);
  wait_passes(5);
  stop.store(true);
  // The thread uses pad, stop and passes, which are locals, so it must end before they do.
  poller.join();
  EXPECT_GT(internal::LastPressTime(), 0.0);
  EXPECT_EQ(g_judging.calls, 300);
}

// The module's own thread and sleep. Each wait below ends as soon as the
// thread has done what is waited for; the bound only ends a hung test.
bool WaitUntil(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  // Asked once more so that a condition met just as the time ran out still counts.
  return done();
}

// A pad that tells when the thread has dropped it (the thread's end).
class DroppedPad : public ForwardPad {
 public:
  DroppedPad(rex::input::FakeHostPad* pad, std::atomic<bool>* dropped) : ForwardPad(pad), dropped_(dropped) {}
  ~DroppedPad() override { dropped_->store(true); }

 private:
  std::atomic<bool>* dropped_;
};

TEST_F(InputPollingTest, TheModulesOwnThreadStopsAtOnceEvenAfterItsClockWasReplaced) {
  rex::input::FakeHostPad pad;
  pad.Set(0, 0);
  std::atomic<bool> dropped{false};
  internal::SetPadFactory([&](std::string*) { return std::make_unique<DroppedPad>(&pad, &dropped); });
  // A null starter brings back the module's own, in place of the idle one from SetUp().
  internal::SetThreadStarter(nullptr);
  // The thread's deadlines are taken from a clock far ahead of the one that
  // follows it (a plain sleep to them would hold the thread for years).
  rex::ManualClock far(kStartNs * 1000);
  // Held in an optional so that the scope can end in the middle of the test while the far clock
  // itself lives on.
  std::optional<rex::ScopedClock> far_scope(std::in_place, far);
  StartControllerThread();
  ASSERT_TRUE(WaitUntil([&] { return pad.reads(0) >= 2; }));
  far_scope.reset();
  // Two more reads are asked for since one might already be under way; the second shows that the
  // loop woke from a sleep.
  const int reads = pad.reads(0);
  EXPECT_TRUE(WaitUntil([&] { return pad.reads(0) >= reads + 2; })) << "still polling";
  EXPECT_TRUE(internal::StopControllerThread(std::chrono::seconds(20)));
  EXPECT_TRUE(dropped.load()) << "joined: the thread has ended";
}

// A pad whose reads wait until the test lets them go on.
class HeldPad : public rex::input::HostPad {
 public:
  // Owned by the test and shared with the polling thread under its mutex. It has to outlive the
  // pad, whose destructor still writes to it.
  struct Control {
    std::mutex mutex;
    std::condition_variable cv;
    bool reading = false, release = false, dropped = false;
  };
  explicit HeldPad(Control* c) : c_(c) {}
  ~HeldPad() override {
    // Notified with the lock held, so the test cannot wake, return and destroy the control while
    // this is still using it.
    std::lock_guard lock(c_->mutex);
    c_->dropped = true;
    c_->cv.notify_all();
  }
  std::optional<rex::input::PadReading> Read(uint32_t) override {
    std::unique_lock lock(c_->mutex);
    c_->reading = true;
    c_->cv.notify_all();
    // release stays true once set, so later reads go straight through and report no controller.
    c_->cv.wait(lock, [&] { return c_->release; });
    return std::nullopt;
  }

 private:
  Control* c_;
};

TEST_F(InputPollingTest, AThreadThatDoesNotEndInTimeIsLetGoAndEndsByItself) {
  HeldPad::Control control;
  internal::SetPadFactory([&](std::string*) { return std::make_unique<HeldPad>(&control); });
  internal::SetThreadStarter(nullptr);
  StartControllerThread();
  {
    std::unique_lock lock(control.mutex);
    // Waits until the thread is inside Read(), so that the stop request really meets a thread that
    // cannot answer.
    control.cv.wait(lock, [&] { return control.reading; });
  }
  EXPECT_FALSE(internal::StopControllerThread(std::chrono::milliseconds(1))) << "let go";
  {
    std::unique_lock lock(control.mutex);
    control.release = true;
    control.cv.notify_all();
    // The thread that was let go still uses the control, so the test may not return before the pad
    // is dropped.
    control.cv.wait(lock, [&] { return control.dropped; });
  }
  SUCCEED() << "it ended at its next sleep, which saw the stop";
}

// The process ends while the thread polls: the thread is ended before the
// objects it reads (the clock among them) are destroyed.
TEST(InputPollingExitTest, TheProcessEndsCleanlyWhileTheThreadPolls) {
  // In this style the child runs the test program anew instead of forking from a process that may
  // have threads. The test has no fixture, so the module's own starter and sleep are at work, and
  // the pad is static because std::exit destroys statics but leaves locals alone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static rex::input::FakeHostPad pad;
        pad.Set(0, buttons::kA);
        internal::SetPadFactory([](std::string*) { return std::make_unique<ForwardPad>(&pad); });
        StartControllerThread();
        WaitUntil([] { return pad.reads(0) >= 3; });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// --- song time and shoulder steps ---------------------------------------------------

TEST_F(InputPollingTest, SongTimeNowFollowsTheLatestFrameForATenthOfASecond) {
  double t = -1;
  EXPECT_FALSE(SongTimeNow(&t)) << "before the first play frame";
  Frame(42.0);
  Advance(0.05);
  ASSERT_TRUE(SongTimeNow(&t));
  EXPECT_NEAR(t, 42.05, 1e-9);
  Advance(0.0499);
  EXPECT_TRUE(SongTimeNow(&t));
  Advance(0.0002);
  EXPECT_FALSE(SongTimeNow(&t)) << "no play frame for more than 0.1 s";
  Frame(43.0);
  EXPECT_TRUE(SongTimeNow(&t));
  EXPECT_DOUBLE_EQ(t, 43.0);
}

using ShoulderStepsTest = InputTimingTest;

TEST_F(ShoulderStepsTest, StepsRepeatWhileHeldAndCancelTogether) {
  constexpr uint16_t kLb = buttons::kLeftShoulder, kRb = buttons::kRightShoulder;
  struct Read {
    double after;  // seconds since the previous read
    uint32_t index;
    uint16_t buttons;
    int32_t steps;  // what TakeShoulderSteps gives right after
  };
  // Summed up, the left shoulder is read as held at 0, 0.39, 0.401, 0.541, 0.552 and 0.703 s: one
  // step at once, the first repeat after 0.4 s, the next ones 0.15 s apart. Left counts -1 and
  // right +1. The last two rows are indexes past the four controllers and must be ignored, the
  // large one also if it were taken as a signed number.
  const Read reads[] = {
      {0.0, 0, kLb, -1},        // at once
      {0.39, 0, kLb, 0},        // held: not yet
      {0.011, 0, kLb, -1},      // 0.4 s
      {0.14, 0, kLb, 0},        //
      {0.011, 0, kLb, -1},      // then every 0.15 s
      {0.151, 0, kLb, -1},      //
      {0.01, 0, 0, 0},          // released
      {0.01, 0, kLb | kRb, 0},  // both new in one read: no step
      {0.01, 0, 0, 0},          //
      {0.01, 1, kRb, +1},       // another controller
      {0.01, 4, kRb, 0},        // no controller 4
      {0.01, 0x80000000u, kLb, 0},
  };
  for (size_t i = 0; i < std::size(reads); ++i) {
    Advance(reads[i].after);
    NoteShoulderButtons(reads[i].index, reads[i].buttons);
    EXPECT_EQ(TakeShoulderSteps(), reads[i].steps) << "read " << i;
  }
}

// Steps from different controllers add up until taken, here to 3 after 0.249 s.
TEST_F(ShoulderStepsTest, StepsPileUpAndAreDroppedAfterAQuarterSecond) {
  NoteShoulderButtons(0, buttons::kRightShoulder);
  NoteShoulderButtons(1, buttons::kRightShoulder);
  NoteShoulderButtons(2, buttons::kRightShoulder);
  Advance(0.249);
  EXPECT_EQ(TakeShoulderSteps(), 3);
  // The release makes the left shoulder a new press. Its step waits 0.251 s and is discarded, and
  // the second take shows that it does not come back.
  NoteShoulderButtons(0, 0);
  NoteShoulderButtons(0, buttons::kLeftShoulder);
  Advance(0.251);
  EXPECT_EQ(TakeShoulderSteps(), 0);
  EXPECT_EQ(TakeShoulderSteps(), 0) << "dropped, not kept";
}

// --- judging -------------------------------------------------------------------------

using PreciseJudgingTest = InputTimingTest;

TEST_F(PreciseJudgingTest, ByFrameTheWindowShiftsByTheClampedOffset) {
  struct Case {
    const char* offset_ms;
    double offset;
  };
  for (const Case& c :
       {Case{"0", 0.0}, Case{"20", 0.02}, Case{"-45.5", -0.0455}, Case{"500", 0.3}, Case{"-1000", -0.3}}) {
    SetFlag("input_offset_ms", c.offset_ms);
    HitBy(0);
    EXPECT_FLOAT_EQ(g_judging.start, float(9.5 - c.offset)) << c.offset_ms;
    EXPECT_FLOAT_EQ(g_judging.end, float(10.5 - c.offset)) << c.offset_ms;
    EXPECT_FLOAT_EQ(memory().Read<float>(image::Read(image::kPressWindowStart)), 9.5f) << "restored";
    EXPECT_FLOAT_EQ(memory().Read<float>(image::Read(image::kPressWindowEnd)), 10.5f);
  }
}

TEST_F(PreciseJudgingTest, NothingToJudgeAgainstIsPassedStraightThrough) {
  memory().Write<uint32_t>(kJudged + offsetof(ScheduledRocket, nodes), 0);
  SetFlag("input_offset_ms", "100");
  HitBy(0);
  EXPECT_EQ(g_judging.calls, 1);
  EXPECT_FLOAT_EQ(g_judging.start, 9.5f);
  EXPECT_EQ(g_judging.marker_slot, 99u) << "no marker";
  // An address outside committed memory gets the same treatment as a rocket without nodes: the
  // game's judging still runs, with nothing altered around it.
  rex::Call<void>(ctx(), image::Read(image::kJudgeHit), 0x100u, Flying(0));
  EXPECT_EQ(g_judging.calls, 2);
}

// Judging of controller presses, the polling loop run by the test.
class PreciseJudgingPressTest : public PreciseJudgingTest {
 protected:
  void SetUp() override {
    PreciseJudgingTest::SetUp();
    Restart();
  }
  void TearDown() override {
    // The driver goes first, joining the loop before the base fixture resets the state that the
    // loop uses.
    driver_.reset();
    PreciseJudgingTest::TearDown();
  }
  // The old loop is joined before the reset, and the new driver comes after it to put its
  // replacements in. Credit goes to 0 so that a press is judged at its plain time; a test that
  // wants credit sets it afterwards.
  void Restart() {
    driver_.reset();
    internal::ResetInputState();
    pad_.Set(0, 0);
    driver_.emplace(&pad_);
    SetFlag("precise_input", "true");
    SetFlag("input_frame_credit_ms", "0");
  }
  // `frames` play frames at `rate`, then A pressed and stamped; judging
  // comes 1 ms after the stamp.
  void Press(int frames, double rate = 1.0) {
    PlayFrames(frames, 9.8, rate);
    // The play frames have already started the loop, as precise_input is on. Start() waits for a
    // first pass with nothing pressed, so the A that follows is stamped at the next pass.
    driver_->Start();
    pad_.Set(0, buttons::kA);
    Advance(0.002);
    driver_->Pass();
    press_ = internal::LastPressTime();
    ASSERT_DOUBLE_EQ(press_, Now());
    Advance(0.001);
  }
  // The song time of the press by the latest frame record.
  double PressSongTime() {
    FrameTimeRecord latest;
    EXPECT_TRUE(LatestFrameRecord(latest));
    // The song is taken to run at real speed since that frame. After ten frames from 9.8 the last
    // frame is at 9.95 and the press 1/60 s and 2 ms later, at about 9.969.
    return latest.song_time + (press_ - latest.frame_time);
  }
  rex::input::FakeHostPad pad_;
  std::optional<PollDriver> driver_;
  double press_ = 0;
};

// The window becomes 1/60 s wide around the press's song time. The span runs from the first
// judging: 2.9 ms later the press still serves, at 4.1 ms the frame's window is back.
TEST_F(PreciseJudgingPressTest, OnePressServesTheJudgingsOfFourMilliseconds) {
  Press(10);
  const double p = PressSongTime();
  HitBy(0);
  EXPECT_NEAR(JudgedCentre(), p, 1e-5);
  EXPECT_NEAR(double(g_judging.end) - double(g_judging.start), 1.0 / 60.0, 1e-5);
  Advance(0.0029);
  HitBy(0);
  EXPECT_NEAR(JudgedCentre(), p, 1e-5) << "a second rocket of the same frame";
  Advance(0.0012);
  HitBy(0);
  EXPECT_FLOAT_EQ(g_judging.start, 9.5f) << "4 ms after its first use the press is used up";
}

TEST_F(PreciseJudgingPressTest, OffsetAndCreditMoveThePressAndClamp) {
  struct Case {
    const char* offset_ms;
    const char* credit_ms;
    double shift;  // earlier by
  };
  // Offset and credit add up after each is limited, the credit to between 0 and 100 ms: 20 and 250
  // make 0.12 s, while -400 and -5 make -0.3 s. A new loop is needed for each case because a press
  // is used up.
  for (const Case& c : {Case{"0", "8", 0.008}, Case{"20", "250", 0.12}, Case{"-400", "-5", -0.3}}) {
    Restart();
    SetFlag("input_offset_ms", c.offset_ms);
    SetFlag("input_frame_credit_ms", c.credit_ms);
    Press(10);
    HitBy(0);
    EXPECT_NEAR(JudgedCentre(), PressSongTime() - c.shift, 1e-5) << c.offset_ms << " " << c.credit_ms;
  }
}

TEST_F(PreciseJudgingPressTest, FewFramesOrASongNotAtRealSpeedAreJudgedByFrame) {
  // Seven frames are too few to rely on the frame records, where the ten of the other tests are
  // enough.
  Press(7);
  HitBy(0);
  EXPECT_FLOAT_EQ(g_judging.start, 9.5f) << "7 frames";
}

TEST_F(PreciseJudgingPressTest, ASongNotAtRealSpeedIsJudgedByFrame) {
  // Twenty frames are plenty, so it is the speed that rules the press out.
  Press(20, 0.5);
  HitBy(0);
  EXPECT_FLOAT_EQ(g_judging.start, 9.5f) << "half speed";
}

TEST_F(PreciseJudgingPressTest, APressSeenLateIsNeverUsed) {
  PlayFrames(10, 9.8);
  driver_->Start();
  pad_.Set(0, buttons::kA);
  driver_->Pass();
  Advance(0.0605);
  rex::LogCapture log;
  // 45 ms is past the 30 ms from which single hits are logged, so the line shows why the frame's
  // window was used.
  HitBy(-45);
  EXPECT_FLOAT_EQ(g_judging.start, 9.5f);
  EXPECT_TRUE(log.Contains("[input] hit -45.0 ms: timed by frame (no fresh controller press), button down 60.5 ms "
                           "before it was judged; the game's own frame timing would say -45.0 ms"));
}

// Autoplay's own press (the autoplay module planning and pressing over the
// pad read) is judged at its rocket's due time when that lies within 50 ms
// of the frame's window centre, and like any other press beyond.
TEST_F(PreciseJudgingTest, AnAutoplayPressIsJudgedAtItsDueTime) {
  constexpr uint32_t kPadRecord = kData + 0x9000;
  SetFlag("autoplay", "true");
  double song_time = 0;
  internal::SetAutoplaySongTimeSource([&](double& t) {
    t = song_time;
    return true;
  });
  struct Case {
    double due;  // the window's centre is 10.0
    bool autoplay_timed;
  };
  // The limit is tried from both sides: 9.9501 is 49.9 ms from the centre and counts. 10.05 does
  // not, since as a float it lies slightly above 10.05 and so just over 50 ms away.
  for (const Case& c : {Case{10.03, true}, Case{9.9501, true}, Case{10.05, false}, Case{9.94, false}}) {
    SCOPED_TRACE(c.due);
    AutoplayNoteUiScript("Ingame\\GetReady.lua");
    AutoplayUpdate(env_.base(), true);
    LayNote(0, float(c.due));
    // Passed through float to match what the rocket holds in guest memory.
    const double due = double(float(c.due));
    AutoplayNoteArrow(env_.base(), Flying(0), due);
    song_time = due;
    // The resting pad answers with no buttons, so the A found in the record comes from autoplay.
    rex::Call<void>(ctx(), zt::console::addr::kSysInputGetState, 0u, kPadRecord);
    ASSERT_EQ(memory().Read<uint16_t>(kPadRecord + 4), buttons::kA) << "autoplay pressed";
    Judge(Flying(0));
    if (c.autoplay_timed) {
      EXPECT_NEAR(JudgedCentre(), due, 1e-5);
      EXPECT_NEAR(double(g_judging.end) - double(g_judging.start), 1.0 / 60.0, 1e-5);
    } else {
      EXPECT_FLOAT_EQ(g_judging.start, 9.5f);
      EXPECT_FLOAT_EQ(g_judging.end, 10.5f);
    }
    clock_.Advance(100'000'000);  // past the button's block
  }
  rex::LogCapture log;
  HitCommand("ztvx.hit.summary");
  // The two autoplay hits exactly on time, the others +50 and -60 ms off
  // the window centre.
  EXPECT_EQ(TextRecord(126), "Timing  avg -2.5 ms   spread 39.0 ms   early 1   late 1");
  // The source refers to locals of this test, so it is taken out before they go.
  internal::SetAutoplaySongTimeSource(nullptr);
  internal::ResetAutoplayState();
}

TEST_F(PreciseJudgingTest, AMissPutsTheWindowAndTheAccuracyBack) {
  SetFlag("input_offset_ms", "50");
  g_judging.hit = false;
  memory().Write<float>(AccuracySlot(0), 0.75f);
  HitBy(0);
  EXPECT_EQ(g_judging.marker_slot, 0u);
  EXPECT_FLOAT_EQ(memory().Read<float>(AccuracySlot(0)), 0.75f);
  EXPECT_FLOAT_EQ(memory().Read<float>(image::Read(image::kPressWindowStart)), 9.5f);
  EXPECT_FLOAT_EQ(memory().Read<float>(image::Read(image::kPressWindowEnd)), 10.5f);
  EXPECT_EQ(HitCommand("ztvx.hit.summary"), "0") << "no hit recorded";
}

TEST_F(PreciseJudgingTest, APlayerOutsideTheSlotsUsesSlotZero) {
  // Player -1 used as an index would land in the word just before the slots. It is filled with a
  // known value to show that nothing was written there.
  const uint32_t before = AccuracySlot(0) - 4;
  memory().Write<uint32_t>(before, 0x11223344);
  for (int32_t player : {-1, 4, int32_t(0x80000000), 3}) {
    memory().Write<int32_t>(kJudged + offsetof(ScheduledRocket, player), player);
    HitBy(0);
    EXPECT_EQ(g_judging.marker_slot, player == 3 ? 3u : 0u) << player;
  }
  EXPECT_EQ(memory().Read<uint32_t>(before), 0x11223344u);
}

TEST_F(PreciseJudgingTest, HitsOnTimeCountNeitherWayAndAnEarlierSongStartsAfresh) {
  // The errors 0, +10 and -4 average +2.0 with a spread of 5.9. The exact hit enters both figures
  // but is neither early nor late.
  for (double ms : {0.0, 10.0, -4.0}) HitBy(ms);
  EXPECT_EQ(HitCommand("ztvx.hit.summary"), "1");
  EXPECT_EQ(TextRecord(126), "Timing  avg +2.0 ms   spread 5.9 ms   early 1   late 1");
  // The centre falls from 10.0 to 4.0, so the earlier hits are dropped and the summary covers the
  // new one alone.
  SetWindow(3.5f, 4.5f);  // more than 5 s before the last hit: a new song
  LayNote(0, 4.0f);
  Judge(Flying(0));
  EXPECT_EQ(HitCommand("ztvx.hit.summary"), "1");
  EXPECT_EQ(TextRecord(126), "Timing  avg +0.0 ms   spread 0.0 ms   early 0   late 0");
}

TEST_F(PreciseJudgingTest, LogLinesOfHitsAndPresses) {
  rex::LogCapture log;
  HitBy(20);
  EXPECT_FALSE(log.Contains("[input] hit")) << "within 30 ms";
  SetFlag("input_offset_ms", "10");
  // The reported error includes the offset: 45 ms late with an offset of 10 is logged as -35.0.
  HitBy(-45);
  EXPECT_TRUE(
      log.Contains("[input] hit -35.0 ms: timed by frame (no fresh controller press); the game's own frame timing "
                   "would say -35.0 ms"))
      << "no press stamped, so no down time";
  // Brings the count to 40: one hit at +20 and 39 at -35 average -33.6.
  for (int i = 2; i < 40; ++i) HitBy(-45);
  EXPECT_TRUE(log.Contains("[input] last 40 hits: on average -33.6 ms (+ early, - late), spread 8.6 ms"));
}

TEST_F(PreciseJudgingTest, HitLabelsGoToTheRecordsAndTheQueue) {
  struct Case {
    float accuracy;
    int32_t style;
  };
  // The cases step across the limits: 0.95 gives style 6 but 0.9 gives 5, and 0.41 gives 3 but 0.4
  // gives 1.
  const Case cases[] = {{0.95f, 6}, {0.9f, 5}, {0.8f, 3}, {0.41f, 3}, {0.4f, 1}, {0.01f, 1}};
  DrawArrow(0, 0.5f, 2.0f);  // x / w = 0.25
  for (const Case& c : cases) {
    g_judging.accuracy = c.accuracy;
    HitBy(12.5);
  }
  EXPECT_EQ(TextRecord(120), "+12.50");
  // The label goes where the arrow was drawn, x / w scaled by the aspect and centred on 320. At
  // 16:9 that is 106.7 + 320 = 426.7.
  const float x = float(0.25 * 240.0 * AspectRatio() + 320.0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    char expected[64];
    // Texts go round four records from 120, so the fifth hit uses 120 again.
    std::snprintf(expected, sizeof expected, "%u,%.1f,%d", unsigned(120 + i % 4), double(x), cases[i].style);
    EXPECT_EQ(HitCommand("ztvx.hit.poll"), expected) << i;
  }
  EXPECT_EQ(HitCommand("ztvx.hit.poll"), "");
}

TEST_F(PreciseJudgingTest, TheLabelQueueDropsTheNewestAndHitTimingOffLeavesLabelsOut) {
  DrawArrow(0, 0.0f, 1.0f);
  for (int i = 0; i < 17; ++i) HitBy(i + 1.0);
  EXPECT_EQ(TextRecord(120), "+17.00") << "the 17th text is written all the same";
  // The queue holds 16 labels. The 17th is left out of it, although its text has already replaced
  // the first one in record 120.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(HitCommand("ztvx.hit.poll").substr(0, 4), std::to_string(120 + i % 4) + ",");
  EXPECT_EQ(HitCommand("ztvx.hit.poll"), "");

  SetFlag("hit_timing", "false");
  // 121 is the record the next label would use, so its text shows whether one was written.
  memory().WriteCString(image::Read(image::kTextRecords) + 256 * 121, "kept");
  HitBy(3);
  EXPECT_EQ(TextRecord(121), "kept");
  EXPECT_EQ(HitCommand("ztvx.hit.poll"), "");
  EXPECT_EQ(HitCommand("ztvx.hit.summary"), "0") << "no summary with hit_timing off";
  SetFlag("hit_timing", "true");
  EXPECT_EQ(HitCommand("ztvx.hit.summary"), "1");
  // The hit made while hit_timing was off is counted too: 17 + 1 = 18 early.
  EXPECT_NE(TextRecord(126).find("early 18"), std::string::npos) << TextRecord(126);
}

TEST_F(PreciseJudgingTest, UnmappedRocketsAndArrowsCountAsNone) {
  // The bad address is tried at three places: the rocket's scheduled pointer, the flying rocket
  // and the judged one. The game's judging runs each time, but no hit is recorded.
  memory().Write<uint32_t>(Flying(0) + offsetof(FlyingRocket, scheduled), kUnmapped);
  Judge(Flying(0));
  EXPECT_EQ(g_judging.calls, 1);
  rex::Call<void>(ctx(), image::Read(image::kJudgeHit), kJudged, kUnmapped);
  EXPECT_EQ(g_judging.calls, 2);
  rex::Call<void>(ctx(), image::Read(image::kJudgeHit), kUnmapped, Flying(0));
  EXPECT_EQ(g_judging.calls, 3);
  EXPECT_EQ(HitCommand("ztvx.hit.summary"), "0") << "no hit without a known due time";

  DrawArrow(1, 0.5f, 1.0f, kUnmapped);
  DrawArrow(2, 0.5f, 1.0f, 0x8000);
  // Rocket 1 is valid and is hit, but its arrow was drawn with an unmapped rocket, so there is no
  // position for a label.
  LayNote(1, 10.0f);
  Judge(Flying(1));
  EXPECT_EQ(HitCommand("ztvx.hit.poll"), "") << "no arrow was recorded";
}

// --- assist ticks and the audio lag --------------------------------------------------

class AssistTickTest : public InputTimingTest {
 protected:
  void SetUp() override {
    InputTimingTest::SetUp();
    for (const char* flag : kLagFlags) lag_saved_.push_back(rex::cvar::GetFlagByName(flag));
    internal::ResetMetronomeState();
    MixTicksIntoFrame(nullptr);  // one rendered frame ties the sample clock
    SetFlag("assist_tick", "true");
    // Without lag a tick's lead is simply the due time minus the song time.
    SetLag("false", "0", "0");
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kLagFlags); ++i) rex::cvar::SetFlagByName(kLagFlags[i], lag_saved_[i]);
    internal::ResetMetronomeState();
    InputTimingTest::TearDown();
  }
  static void SetLag(const char* compensation, const char* queue_frames, const char* offset_ms) {
    SetFlag("audio_sync_compensation", compensation);
    SetFlag("audio_maxqframes", queue_frames);
    SetFlag("audio_offset_ms", offset_ms);
  }
  // Draws the arrow of rocket i, due at `due`: the ticks it queued.
  size_t TicksOf(uint32_t i, float due) {
    const size_t before = internal::PendingTickCount();
    LayNote(i, due);
    DrawArrow(i, 0.0f, 1.0f);
    return internal::PendingTickCount() - before;
  }

  static constexpr const char* kLagFlags[] = {"audio_sync_compensation", "audio_maxqframes", "audio_offset_ms"};
  std::vector<std::string> lag_saved_;
};

TEST_F(AssistTickTest, ARocketGetsOneTickOnlyWithinTheLastEightyMilliseconds) {
  Frame(10.0);
  struct Case {
    float due;
    size_t ticks;
  };
  // With the song at 10.0 a lead of 0.09 s is too early, while 0 and -0.05 s are too late. 0.07
  // and 0.01 s get their tick.
  const Case cases[] = {{10.2f, 0}, {10.09f, 0}, {10.0f, 0}, {9.95f, 0}, {10.07f, 1}, {10.01f, 1}};
  for (uint32_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(TicksOf(i, cases[i].due), cases[i].ticks) << cases[i].due;
  // Drawn again in the next frame: its tick is queued already.
  Advance(1.0 / 60.0);
  Frame(10.0 + 1.0 / 60.0);
  EXPECT_EQ(TicksOf(4, 10.07f), 0u);
  // Without a play frame for more than 0.1 s nothing is asked for.
  Advance(0.11);
  // The song would be at about 10.127, a lead of 0.053 s, so it is the missing play frame alone
  // that holds the tick back.
  EXPECT_EQ(TicksOf(6, 10.18f), 0u);
  // Off: nothing.
  Frame(20.0);
  SetFlag("assist_tick", "false");
  EXPECT_EQ(TicksOf(7, 20.05f), 0u);
}

TEST_F(AssistTickTest, RocketsDueWithinAMillisecondShareOneTick) {
  Frame(10.0);
  EXPECT_EQ(TicksOf(0, 10.05f), 1u);
  // Half a millisecond from the tick before, so it is covered by that one; 10.06 is 10 ms away and
  // gets its own.
  EXPECT_EQ(TicksOf(1, 10.0505f), 0u);
  EXPECT_EQ(TicksOf(2, 10.06f), 1u);
}

TEST_F(AssistTickTest, TheAudioLagIsTheHostQueueWhenCompensatedPlusTheClampedOffset) {
  constexpr double kFrame = 256.0 / 48000.0;
  struct Case {
    const char *compensation, *queue_frames, *offset_ms;
    double lag;
  };
  // A host frame is 256 samples at 48 kHz, about 5.33 ms. A queue setting of 0 or below counts as
  // 8 frames, and others are held between 4 and 64, so 2 becomes 4 and 100 becomes 64. The offset
  // is limited to half a second either way and applies without compensation too.
  const Case cases[] = {
      {"false", "16", "0", 0.0},         {"false", "16", "50", 0.05},          {"false", "16", "900", 0.5},
      {"false", "16", "-900", -0.5},     {"true", "0", "0", 8 * kFrame},       {"true", "-1", "0", 8 * kFrame},
      {"true", "2", "0", 4 * kFrame},    {"true", "100", "0", 64 * kFrame},    {"true", "16", "20", 16 * kFrame + 0.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.compensation) + " " + c.queue_frames + " " + c.offset_ms);
    SetLag(c.compensation, c.queue_frames, c.offset_ms);
    EXPECT_NEAR(InputAudioLagSeconds(), c.lag, 1e-9);
  }
  // The lag comes off the lead: a tick is asked for that much earlier.
  Frame(10.0);
  SetLag("false", "0", "50");
  EXPECT_EQ(TicksOf(0, 10.1f), 1u);   // lead 0.05
  EXPECT_EQ(TicksOf(1, 10.03f), 0u);  // lead -0.02
  SetLag("false", "0", "0");
  EXPECT_EQ(TicksOf(2, 10.12f), 0u);  // lead 0.12: no host queue while compensation is off
  SetLag("true", "0", "0");
  // The 8 frames make 42.7 ms, which brings the lead to 77.3 ms, just inside the 80 ms.
  EXPECT_EQ(TicksOf(3, 10.12f), 1u);  // lead 0.12 - 0.0427
}

// --- hit commands ----------------------------------------------------------------------

using HitCommandTest = InputTimingTest;

TEST_F(HitCommandTest, AdviceNeedsTwentyHitsAndOneClearSide) {
  rex::LogCapture log;
  // One hit short of the twenty needed, however clear the side; the next one tips it.
  for (int i = 0; i < 19; ++i) HitBy(-20);
  EXPECT_EQ(HitCommand("ztvx.hit.advice"), "0");
  EXPECT_TRUE(log.Contains("[input] offset advice: none (19 hits, avg -20.0 ms, 0 early / 19 late)"));
  HitBy(-20);
  EXPECT_EQ(HitCommand("ztvx.hit.advice"), "1");
  EXPECT_EQ(TextRecord(118), "Mostly late. Try raising Input Offset a little (currently +0 ms)");
  EXPECT_TRUE(
      log.Contains("[input] offset advice over 20 hits (0 early / 20 late, 100% late, avg -20.0 ms): Mostly "
                   "late. Try raising Input Offset a little (currently +0 ms)"));
}

TEST_F(HitCommandTest, AdviceWeighsEarlyAgainstLate) {
  for (int i = 0; i < 12; ++i) HitBy(10);
  for (int i = 0; i < 8; ++i) HitBy(-10);
  // Advice needs one side to outnumber the other by more than half again. 12 against 8 is exactly
  // that and fails, 13 against 8 passes.
  EXPECT_EQ(HitCommand("ztvx.hit.advice"), "0") << "8 x 1.5 is not below 12";
  HitBy(10);
  EXPECT_EQ(HitCommand("ztvx.hit.advice"), "1");
  EXPECT_EQ(TextRecord(118), "Mostly early. Try lowering Input Offset a little (currently +0 ms)");
}

TEST_F(HitCommandTest, AdviceAtTheOffsetLimit) {
  for (const char* offset : {"100", "300"}) {
    SetFlag("input_offset_ms", offset);
    // 350 ms is late enough to stay late under an offset of 300, at -50 ms, so these hits fall on
    // one side for both offsets.
    for (int i = 0; i < 20; ++i) HitBy(-350);
    EXPECT_EQ(HitCommand("ztvx.hit.advice"), "1");
    EXPECT_EQ(TextRecord(118), std::string("Mostly late. Input Offset is already at its +") + offset + " ms limit");
  }
  SetFlag("input_offset_ms", "-100");
  // The 40 late hits from above still count: 40 x 1.5 = 60 is below 70, so the early side wins.
  for (int i = 0; i < 70; ++i) HitBy(350);  // against 40 late ones
  EXPECT_EQ(HitCommand("ztvx.hit.advice"), "1");
  EXPECT_EQ(TextRecord(118), "Mostly early. Input Offset is already at its -100 ms limit");
}

TEST_F(HitCommandTest, CommandsAnswerOnlyTheirExactTexts) {
  EXPECT_EQ(HitCommand("ztvx.hit.enabled"), "1");
  EXPECT_EQ(HitCommand("ztvx.hit.summary"), "0") << "no hits yet";
  EXPECT_EQ(HitCommand("ztvx.hit.advice"), "0");
  EXPECT_EQ(HitCommand("ztvx.hit.poll"), "");
  DrawArrow(0, 0.0f, 1.0f);
  HitBy(1);
  // A near match must not take the waiting label off the queue; the settings command below still
  // finds it.
  EXPECT_EQ(HitCommand("ztvx.hit.pollx"), "");
  EXPECT_EQ(HitCommand("ztvx.hit.poll "), "");
  EXPECT_EQ(HitCommand("ztvx.hit"), "");
  EXPECT_EQ(SettingsCommand("ztvx.hit.poll", "", ""), "120,320.0,6") << "routed by the settings commands";
  SetFlag("hit_timing", "false");
  EXPECT_EQ(SettingsCommand("ztvx.hit.enabled", "", ""), "0");
}

}  // namespace
}  // namespace ztr
