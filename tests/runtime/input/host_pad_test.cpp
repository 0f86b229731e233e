// The host pad: the fake's states and packet numbers, the reader over the
// input system's players (the Linux form's order), XInput on Windows, the
// key state, the loop's sleep and stop, and the hold on the input system.
#include "runtime/rex/input/host_pad.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "runtime/rex/clock.h"
#include "runtime/rex/input/key_state.h"
#include "runtime/rex/thread_timing.h"

namespace rex::input::testing {
namespace {

// Exercises pads, key state and the polling loop's sleep without real controllers, through fakes,
// a map of device states and a manual clock. In the player tests a reader looks up device numbers
// in that map, and the current input system decides which device each player index means. The
// input system and the key state are installed through global pointers, so the tests put them back
// to null before the objects behind them go away. The one test that touches real XInput runs on
// Windows.
TEST(HostPadTest, TheFakeAnswersItsControllersWithChangingPackets) {
  FakeHostPad pad;
  EXPECT_FALSE(pad.Read(0));
  pad.Set(2, buttons::kA);
  auto first = pad.Read(2);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->state.buttons, buttons::kA);
  pad.Set(2, buttons::kA);
  EXPECT_EQ(pad.Read(2)->packet, first->packet) << "an unchanged state keeps its packet";
  pad.Set(2, buttons::kA | buttons::kB);
  EXPECT_NE(pad.Read(2)->packet, first->packet);
  pad.Remove(2);
  EXPECT_FALSE(pad.Read(2));
  // The count takes in the read after the removal as well: three reads while the controller was
  // present and one that found nothing. Player 1 was never read, so its count stays 0.
  EXPECT_EQ(pad.reads(2), 4);
  EXPECT_EQ(pad.reads(1), 0);
}

// Installs its own input system for the length of a test and takes it out again while system_
// still exists, so the global pointer is never left pointing at a destroyed member.
class HostPadPlayersTest : public ::testing::Test {
 protected:
  void SetUp() override { set_input_system(&system_); }
  void TearDown() override { set_input_system(nullptr); }

  // The callbacks capture this fixture, so the pad must not outlive it; the tests keep it in a
  // local variable. Devices missing from the map answer nullopt, which stands for a controller
  // that cannot be read.
  std::unique_ptr<HostPad> MakePad() {
    DeviceReader reader;
    reader.update = [this] { ++updates_; };
    reader.read_device = [this](int device) -> std::optional<GamepadState> {
      auto it = devices_.find(device);
      if (it == devices_.end()) return std::nullopt;
      return it->second;
    };
    return CreatePlayerPad(std::move(reader));
  }
  void Connect(int device, const char* guid, uint16_t buttons) {
    system_.ControllerAdded(device, {std::string("Pad ") + guid, guid});
    // Indexing creates the map entry, so a device becomes readable at the same time as the input
    // system learns of it.
    devices_[device].buttons = buttons;
  }

  InputSystem system_;
  std::map<int, GamepadState> devices_;
  int updates_ = 0;
};

TEST_F(HostPadPlayersTest, ControllersFollowThePlayerOrder) {
  std::unique_ptr<HostPad> pad = MakePad();
  EXPECT_FALSE(pad->Read(0)) << "nobody plays";
  Connect(11, "aaaa", buttons::kA);
  Connect(22, "bbbb", buttons::kB);
  pad->Update();
  // Update reaches the source exactly once, and the read and the connections before it did not
  // call it.
  EXPECT_EQ(updates_, 1);
  EXPECT_EQ(pad->Read(0)->state.buttons, buttons::kA);
  EXPECT_EQ(pad->Read(1)->state.buttons, buttons::kB);
  EXPECT_FALSE(pad->Read(2));
  EXPECT_FALSE(pad->Read(4));
  EXPECT_EQ(system_.PlayerDevice(1), 22);
  EXPECT_FALSE(system_.PlayerDevice(2));

  // The new order takes effect on the existing pad: device 22 moves to player 1 and device 11 to
  // player 2, with no new pad made.
  system_.SetPlayerOrder({"bbbb#1"});
  EXPECT_EQ(pad->Read(0)->state.buttons, buttons::kB) << "player 1 is the preferred controller";
  EXPECT_EQ(pad->Read(1)->state.buttons, buttons::kA);

  // A controller the source cannot read counts as absent.
  devices_.erase(22);
  // Device 22 still holds the first place, so index 0 reads as empty instead of passing on to
  // device 11. That happens once the input system is told of the removal.
  EXPECT_FALSE(pad->Read(0));
  system_.ControllerRemoved(22);
  EXPECT_EQ(pad->Read(0)->state.buttons, buttons::kA);
}

TEST_F(HostPadPlayersTest, PacketsCountChangesOfEachController) {
  std::unique_ptr<HostPad> pad = MakePad();
  Connect(5, "cccc", 0);
  // The first read sets the baseline. The packet must stay the same over a repeated read and
  // change when the state does, as a game may compare packets to skip unchanged input.
  const uint32_t p0 = pad->Read(0)->packet;
  EXPECT_EQ(pad->Read(0)->packet, p0);
  devices_[5].buttons = buttons::kY;
  const uint32_t p1 = pad->Read(0)->packet;
  EXPECT_NE(p1, p0);
  devices_[5].left_x = 1200;
  EXPECT_NE(pad->Read(0)->packet, p1) << "a stick moving is a new packet too";
}

// SleepUntil takes a deadline and a longest wait, both in nanoseconds, and answers true when the
// loop should go on and false once a stop was requested.
TEST(HostPadTimingTest, TheLoopSleepWaitsForItsDeadlineItsBoundOrItsStop) {
  EXPECT_TRUE(RequestMillisecondTimer());
  LoopStop stop;
  const uint64_t start = MonotonicNanoseconds();
  EXPECT_TRUE(stop.SleepUntil(start + 3'000'000, 1'000'000'000));
  EXPECT_GE(MonotonicNanoseconds(), start + 3'000'000);
  {
    // This clock stands still, so the far deadline can never be reached by it and the second sleep
    // has to end by its bound of 2,000,000 ns, or 2 ms.
    ManualClock clock(5'000'000'000ull);
    ScopedClock scoped(clock);
    EXPECT_TRUE(stop.SleepUntil(1'000, 1'000'000'000)) << "passed long ago: at once";
    // A deadline years ahead waits only the bound.
    EXPECT_TRUE(stop.SleepUntil(5'000'000'000ull + (uint64_t(1) << 62), 2'000'000));
    EXPECT_EQ(MonotonicNanoseconds(), 5'000'000'000ull);
  }
  EXPECT_FALSE(stop.WaitEnded(std::chrono::nanoseconds(0)));
  // 2^62 ns is about 146 years, so nothing but the stop can end this sleep. If the stop comes
  // before the thread first sleeps, SleepUntil answers false at once and the loop still ends.
  std::thread loop([&] {
    while (stop.SleepUntil(uint64_t(1) << 62, uint64_t(1) << 62)) {
    }
    stop.MarkEnded();
  });
  stop.RequestStop();
  EXPECT_TRUE(stop.WaitEnded(std::chrono::hours(1))) << "the stop wakes the sleep";
  loop.join();
  EXPECT_TRUE(stop.stop_requested());
  EXPECT_FALSE(stop.SleepUntil(uint64_t(1) << 62, uint64_t(1) << 62)) << "once stopped, no sleep";
  EXPECT_FALSE(stop.SleepUntil(MonotonicNanoseconds() + 500'000, 1'000'000'000)) << "nor a pass's short sleep";
}

#ifdef _WIN32
TEST(HostPadTest, XInputLoadsFirstInItsOrderAndReadsNoControllerAsNone) {
  std::string why_not;
  std::unique_ptr<HostPad> pad = CreateHostPad(&why_not);
  ASSERT_NE(pad, nullptr) << why_not;
  // The first library of the list that loads is the one used.
  EXPECT_NE(GetModuleHandleW(L"xinput1_4.dll"), nullptr);
  // GetModuleHandleW finds modules already loaded and loads none itself, so null here shows that
  // the later libraries were not loaded as well.
  EXPECT_EQ(GetModuleHandleW(L"xinput1_3.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleW(L"xinput9_1_0.dll"), nullptr);
  pad->Update();
  // XInput has four user slots, 0 to 3, so the last two indices are out of range and must read as
  // no controller too. The test expects a machine with none connected.
  for (uint32_t index : {0u, 1u, 2u, 3u, 4u, 0xFFFFFFFFu}) EXPECT_FALSE(pad->Read(index).has_value()) << index;
}
#endif

TEST(KeyStateTest, TheSystemsKeysAreUpWithoutTheWindowAndAFakeTakesOver) {
  const KeyState& system = key_state();
  // Codes past the byte range, 256 and 0xFFFFFFFF, must answer up like the ordinary keys.
  for (uint32_t code : {0x0Du, 0x20u, 0x41u, 0xA0u, 256u, 0xFFFFFFFFu}) EXPECT_FALSE(system.IsKeyDown(code)) << code;
  EXPECT_FALSE(system.IsForeground());
  FakeKeyState fake;
  fake.SetDown(0x41, true);
  SetKeyState(&fake);
  EXPECT_TRUE(key_state().IsKeyDown(0x41));
  EXPECT_TRUE(key_state().IsForeground());
  // The fake is a local object, so it has to be taken out before the test returns. The address
  // comparison shows the same system object is back.
  SetKeyState(nullptr);
  EXPECT_EQ(&key_state(), &system);
}

// The inner blocks end each hold before the input system is changed, so each new hold is checked
// against the pointer set just before it.
TEST(HostPadTimingTest, AHoldAnswersTheCurrentInputSystem) {
  {
    const HeldInputSystem held;
    EXPECT_EQ(held.get(), nullptr);
  }
  InputSystem system;
  set_input_system(&system);
  {
    const HeldInputSystem held;
    EXPECT_EQ(held.get(), &system);
  }
  set_input_system(nullptr);
  EXPECT_EQ(HeldInputSystem().get(), nullptr);
}

}  // namespace
}  // namespace rex::input::testing
