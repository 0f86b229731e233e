// The keyboard page: bind texts, d-pad presets, and the key capture over a
// fake key state (its thread against the settings commands).
#include "game/src/keyboard.h"

#include <chrono>
#include <string>
#include <thread>

#include "game/src/settings.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/input/input_system.h"
#include "runtime/rex/input/key_state.h"
#include "tests/game/play_mods/play_mods_fixture.h"
#include "tests/game/settings_test_fixture.h"

namespace ztr::testing {
namespace {

// Exercises the keyboard page through the same text commands the interface uses, and the key
// capture through a fake key state that the tests press and release. A capture runs on its own
// thread: an action starts it, it polls the keys until it takes one, is stopped or times out, and
// then it writes the bind flags. Tests therefore wait for it to finish before they read a flag it
// may change. While it runs, interface input is blocked, and several tests check that the block is
// lifted again.
constexpr uint32_t kShift = 0x10, kLeftShift = 0xA0, kMouseLeft = 0x01, kLeftWindows = 0x5B, kEscape = 0x1B;

class KeyboardTest : public SettingsTest {
 protected:
  // The environment is built first because the module state is constructed on it. The key state
  // and input system are registered globally as plain pointers to this fixture's members, so they
  // must be withdrawn before the fixture goes away.
  void SetUp() override {
    SettingsTest::SetUp();
    env_ = std::make_unique<zt::testing::GuestEnv>();
    env_->CommitImage(0x320000);
    module_ = std::make_unique<HostModuleState>(*env_, std::vector<std::string>{});
    InstallKeyboardRoute();
    rex::input::SetKeyState(&keys_);
    rex::input::set_input_system(&input_);
    SetFlag("keybind_a", "S,Return");
    SetFlag("keybind_b", "D,Backspace");
    SetFlag("keybind_left_trigger", "Space");
    SetFlag("keybind_right_trigger", "Space");
    SetFlag("keybind_start", "Escape");
    SetFlag("keybind_dpad_up", "Up");
  }
  // The capture thread is stopped first, since it may still be reading the keys and the input
  // system. Only then are the global pointers cleared, and the module state is released before the
  // environment it was built on.
  void TearDown() override {
    StopKeyCapture();
    rex::input::set_input_system(nullptr);
    rex::input::SetKeyState(nullptr);
    module_.reset();
    env_.reset();
    SettingsTest::TearDown();
  }
  std::string Record(uint32_t n) const { return module_->TextRecord(n); }
  // Presses `code` once the capture has looked at the keys, and lets it
  // go after two more looks.
  void PressAndRelease(uint32_t code) {
    // The deadline uses the real steady clock, so a stuck capture cannot hang a test even where
    // the module's own clock is a manual one that stands still.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The wait also ends when the capture stops running, because the poll count no longer rises
    // once a key has been taken.
    auto wait_polls = [&](uint64_t n) {
      while (internal::KeyCapturePolls() < n && internal::KeyCaptureRunning() &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
    // A key already down when the capture starts counts as held and is not taken, so the press
    // must come after the first poll.
    wait_polls(1);
    const uint64_t seen = internal::KeyCapturePolls();
    keys_.SetDown(code, true);
    // Two more polls rather than one allow for a poll that was already under way when the key went
    // down.
    wait_polls(seen + 2);
    keys_.SetDown(code, false);
  }
  void Finish() { internal::WaitForKeyCapture(); }

  rex::input::FakeKeyState keys_;
  rex::input::InputSystem input_;
  std::unique_ptr<zt::testing::GuestEnv> env_;
  std::unique_ptr<HostModuleState> module_;
};

using KeyboardPage = KeyboardTest;
using KeyCapture = KeyboardTest;

TEST_F(KeyboardPage, BindTextsShowTheKeysAsThePageNamesThem) {
  EXPECT_EQ(BindText("S,Return"), "S / Enter");
  // Spaces are trimmed and empty entries dropped, so the two trailing commas leave no extra
  // separator.
  EXPECT_EQ(BindText(" Numpad5 , Escape,,"), "Num 5 / Esc");
  EXPECT_EQ(BindText("NumpadEnter"), "NumpadEnter") << "only a 7-character name";
  EXPECT_EQ(BindText(""), "-");
  EXPECT_EQ(BindText(" , "), "-");
  SetFlag("keybind_b", "");
  EXPECT_EQ(KeyboardCommand("ztvx.keyboard.show", "", ""), "ok");
  EXPECT_EQ(Command("ztvx.count", "keyboard"), "11") << "the page shows its binds";
  EXPECT_EQ(Record(92), "S / Enter");
  EXPECT_EQ(Record(93), "-");
  // Both triggers share one record, as they are bound together.
  EXPECT_EQ(Record(98), "Space");
  EXPECT_EQ(Record(99), "Esc");
}

TEST_F(KeyboardPage, ItemsLabelsAndPresets) {
  struct Case {
    const char *command, *item, *value, *answer;
  };
  // There are three presets, so label 3 is the last and label 4, one past the end, is answered
  // with an empty text. Unknown actions get an empty label too.
  for (const Case& c :
       {Case{"ztvx.choices", "keyboard_dpad", "", "3"}, Case{"ztvx.default", "keyboard_dpad", "", "1"},
        Case{"ztvx.get", "keyboard_dpad", "", "1"}, Case{"ztvx.label", "keyboard_dpad", "3", "ZTVX_DPAD_IJKL"},
        Case{"ztvx.label", "keyboard_dpad", "4", ""}, Case{"ztvx.label", "action:keys_reset", "", "ZTVX_RESET"},
        Case{"ztvx.label", "action:bind_rb", "", "STR97"}, Case{"ztvx.label", "action:bind_zz", "", ""}}) {
    EXPECT_EQ(Command(c.command, c.item, c.value), c.answer) << c.command << " " << c.item << " " << c.value;
  }
  EXPECT_TRUE(IsKeyboardItem("action:bind_a"));
  EXPECT_FALSE(IsKeyboardItem("keyboard"));
  EXPECT_TRUE(IsKeyboardAction("keys_reset"));
  EXPECT_FALSE(IsKeyboardAction("rename_p1"));

  // Numpad8 and Numpad2 are bound to other buttons on purpose: the numpad preset needs both, so it
  // must take them away and leave each button its remaining key.
  SetFlag("keybind_a", "S,Numpad8");
  SetFlag("keybind_back", "Numpad2,Tab");
  EXPECT_EQ(Command("ztvx.set", "keyboard_dpad", "2"), "ok");
  EXPECT_EQ(Flag("keybind_a"), "S");
  EXPECT_EQ(Flag("keybind_back"), "Tab");
  EXPECT_EQ(Flag("keybind_dpad_up"), "Numpad8");
  EXPECT_EQ(Flag("keybind_dpad_down"), "Numpad2");
  EXPECT_EQ(Flag("keybind_dpad_left"), "Numpad4");
  EXPECT_EQ(Flag("keybind_dpad_right"), "Numpad6");
  EXPECT_EQ(Command("ztvx.get", "keyboard_dpad"), "2");
  EXPECT_TRUE(Logged("[keyboard] d-pad on ZTVX_DPAD_NUMPAD"));
  // A value that is not a number is still answered with ok, but the preset stays at 2.
  EXPECT_EQ(Command("ztvx.set", "keyboard_dpad", "x"), "ok");
  EXPECT_EQ(Command("ztvx.get", "keyboard_dpad"), "2");
}

TEST_F(KeyCapture, AKeyIsMovedFromAnotherButtonAndSaved) {
  EXPECT_EQ(Command("ztvx.action", "bind_a"), "ok");
  EXPECT_TRUE(input_.ui_input_blocked());
  EXPECT_EQ(Record(92), "Press a key...");
  // D is one of B's two keys. The capture replaces the whole list of A, S and Return included, and
  // removes only D from B.
  PressAndRelease('D');
  Finish();
  EXPECT_EQ(Flag("keybind_a"), "D");
  EXPECT_EQ(Flag("keybind_b"), "Backspace");
  EXPECT_EQ(Record(92), "D");
  EXPECT_TRUE(Logged("[keyboard] bind_a = D"));
  EXPECT_NE(zt::testing::ReadFile(SettingsFile()).find("keybind_a"), std::string::npos);
  EXPECT_FALSE(input_.ui_input_blocked());
  EXPECT_FALSE(internal::KeyCaptureRunning());
}

TEST_F(KeyCapture, TriggersTakeBothFlagsAndEscapeOnlyBindsStart) {
  Command("ztvx.action", "bind_triggers");
  PressAndRelease('T');
  Finish();
  EXPECT_EQ(Flag("keybind_left_trigger"), "T");
  EXPECT_EQ(Flag("keybind_right_trigger"), "T");

  Command("ztvx.action", "bind_a");
  PressAndRelease(kEscape);
  Finish();
  EXPECT_EQ(Flag("keybind_a"), "S,Return") << "refused";
  EXPECT_EQ(Flag("keybind_start"), "Escape");
  // Start is moved off Escape first; otherwise the check below would pass even if the capture
  // wrote nothing.
  SetFlag("keybind_start", "Return");
  Command("ztvx.action", "bind_start");
  PressAndRelease(kEscape);
  Finish();
  EXPECT_EQ(Flag("keybind_start"), "Escape");
}

TEST_F(KeyCapture, ModifiersMouseButtonsAndHeldKeysAreNotTaken) {
  // H is held before the capture begins, so it must not count as a press until it has been let go.
  keys_.SetDown('H', true);
  Command("ztvx.action", "bind_b");
  for (uint32_t code : {kShift, kLeftShift, kMouseLeft, kLeftWindows}) PressAndRelease(code);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(internal::KeyCaptureRunning()) << "nothing taken yet";
  EXPECT_EQ(Flag("keybind_b"), "D,Backspace");
  keys_.SetDown('H', false);
  // This gives the thread time to see H up. Without it the next press could look like the same
  // long hold.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  PressAndRelease('H');
  Finish();
  EXPECT_EQ(Flag("keybind_b"), "H");
}

TEST_F(KeyCapture, WithAnotherWindowInFrontNothingIsTakenAndTheCaptureEndsAfterTenSeconds) {
  // The manual clock governs only the capture's timeout. The sleeps below pass in real time, so
  // the thread goes on polling while the timeout stands still.
  rex::ManualClock clock(1'000'000'000);
  rex::ScopedClock scoped(clock);
  keys_.SetForeground(false);
  Command("ztvx.action", "bind_a");
  PressAndRelease('K');
  keys_.SetDown('J', true);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A second action while the capture runs does nothing.
  EXPECT_EQ(Command("ztvx.action", "bind_b"), "ok");
  EXPECT_EQ(Record(93), "") << "no capture for it";
  clock.Advance(9'000'000'000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(internal::KeyCaptureRunning());
  // 9 s + 1 s reaches the ten-second limit, which ends the capture without a key.
  clock.Advance(1'000'000'000);
  Finish();
  keys_.SetDown('J', false);
  EXPECT_EQ(Flag("keybind_a"), "S,Return");
  EXPECT_EQ(Record(92), "S / Enter");
  EXPECT_FALSE(input_.ui_input_blocked());
}

TEST_F(KeyCapture, ClosingEndsACaptureWithinAPoll) {
  Command("ztvx.action", "bind_x");
  ASSERT_TRUE(internal::KeyCaptureRunning());
  const auto start = std::chrono::steady_clock::now();
  StopKeyCapture();
  // The timeout alone would take ten seconds, so ending within 500 ms shows that the stop request
  // did it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_FALSE(internal::KeyCaptureRunning());
  EXPECT_FALSE(input_.ui_input_blocked());
}

TEST_F(KeyCapture, AThreadThatCannotStartLeavesNothingBehind) {
  internal::FailNextCaptureThread();
  EXPECT_EQ(Command("ztvx.action", "bind_y"), "ok");
  EXPECT_FALSE(internal::KeyCaptureRunning());
  EXPECT_FALSE(input_.ui_input_blocked());
  // The fixture sets no bind for Y, so the expected text is worked out from whatever value the
  // flag holds.
  EXPECT_EQ(Record(95), Flag("keybind_y").empty() ? "-" : BindText(Flag("keybind_y")));
  EXPECT_TRUE(Logged("[keyboard] the key capture for bind_y cannot start"));
}

TEST_F(KeyCapture, RacesTheSettingsCommandsWithoutLosingAChange) {
  Command("ztvx.action", "bind_a");
  // The press comes from a second thread so that the capture's write to the flags can fall among
  // the preset changes, which rewrite bind flags as well.
  std::thread press([this] { PressAndRelease('G'); });
  // The last pass has i = 199, an odd number, so preset 1 is set last and the d-pad must end on
  // the arrow keys.
  for (int i = 0; i < 200; ++i) {
    Command("ztvx.set", "keyboard_dpad", i % 2 == 0 ? "3" : "1");
    Command("ztvx.get", "keyboard_dpad");
  }
  press.join();
  Finish();
  EXPECT_EQ(Flag("keybind_a"), "G");
  EXPECT_EQ(Flag("keybind_dpad_up"), "Up");
  EXPECT_EQ(Flag("keybind_dpad_left"), "Left");
}

}  // namespace
}  // namespace ztr::testing
